// SDL's key and text events turned into the program's key strokes.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "machine/keys.h"

namespace dim {

// What a key the window keeps for itself asks of it.
enum class WindowAction : std::uint8_t {
  None,
  ToggleFullScreen,
  Screenshot,
  ToggleMute,
  VolumeUp,
  VolumeDown,
  NextMonitor,
};

// A key the window keeps for itself: the scan code with any of `mods` held. Neither its press
// nor its release reaches the program.
struct HotKey {
  SDL_Scancode scancode;
  Uint16 mods;
  WindowAction action;
};

// The code page 437 character of the UTF-8 character at `pos`, which moves past it; nothing
// for a character code page 437 lacks, or a broken sequence (which ends the text).
std::optional<std::uint8_t> next_cp437_of_utf8(std::string_view utf8, std::size_t& pos);

// Turns SDL's key and text events into key strokes. The key's identity comes from the key
// event, its character from the text event that follows it, so that the user's layout (and
// dead keys) decide what a key types; a key that gives both is one stroke.
//
// A modifier that the window's keys use (Alt) is held back while it is down alone: if a window
// key follows, the chord is the window's and the modifier never reaches the program (nor its
// release); if another key follows, or the modifier is released alone, it is passed on first,
// in its place before what came after it.
class KeyboardReader {
 public:
  using Sink = std::function<void(const KeyStroke&)>;
  KeyboardReader(Sink sink, std::span<const HotKey> hot_keys);

  // Takes any event: keys and text make strokes, any other event first completes a key whose
  // text did not come. Returns what a hot key asks of the window.
  WindowAction event(const SDL_Event& e);
  // Completes a key whose text did not come, at the end of a batch of events.
  void flush();
  // The system said that the next key event, going down (or up), is its Cancel key: Break,
  // whichever of the keys it is typed with SDL names (cancel_key_watch.h).
  void cancel_key_follows(bool down) {
    cancel_follows_ = down ? CancelFollows::Down : CancelFollows::Up;
  }

 private:
  struct Pending {
    SDL_Scancode scancode;
    Modifiers mods;
    std::optional<std::uint8_t> layout_char;  // what the key is labelled with in the layout
    bool combination;                         // Ctrl or the left Alt held
    bool right_alt;                           // AltGr, or Alt on layouts without one
  };

  WindowAction key(const SDL_KeyboardEvent& e);
  void text(const char* utf8);
  const HotKey* hot_key(SDL_Scancode sc, Uint16 mod) const;
  void press_down(const Pending& p, std::uint8_t typed);
  // Passes on the modifiers held back, in the order they went down.
  void release_held();

  // What became of a modifier of the window's keys that went down.
  enum class HeldState : std::uint8_t {
    Up,
    Held,       // down alone: not passed on yet
    Delivered,  // passed on: its release follows it
    Swallowed,  // part of a window key's chord: the program never saw it go down
  };
  struct HeldModifier {
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    HeldState state = HeldState::Up;
    KeyStroke down;          // its stroke as it went down
    std::uint64_t when = 0;  // the order in which it went down
  };
  HeldModifier* held_modifier(SDL_Scancode sc);

  Sink sink_;
  std::span<const HotKey> hot_keys_;
  std::optional<Pending> pending_;
  // The character each key down typed, for its release (-1: none).
  std::array<int, SDL_NUM_SCANCODES> typed_{};
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // hot keys down
  // The modifier keys the window's keys use (at most the eight of a keyboard).
  std::array<HeldModifier, 8> modifiers_{};
  std::size_t modifier_count_ = 0;
  std::uint64_t presses_ = 0;
  enum class CancelFollows : std::uint8_t { No, Down, Up };
  CancelFollows cancel_follows_ = CancelFollows::No;
};

}  // namespace dim
