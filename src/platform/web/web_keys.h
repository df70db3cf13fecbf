// The page's keyboard events as the keys of the PC keyboard.
//
// A browser reports each key with `code`, the key's place on the keyboard ("KeyA", "Enter",
// "Numpad7"), and `key`, what it means in the player's layout ("a", "å", "@", "Home",
// "Dead"). The place names the editing and function keys whatever the layout; the meaning gives
// the character a key types, so that å ä ö and the AltGr characters of Nordic keyboards come
// through as on the desktop.
//
// Keys a laptop or a browser lacks have chords of their own, shown under the canvas:
// Ctrl+Alt+P is the Pause key, Ctrl+Alt+B Ctrl+Break, Ctrl+Alt+S Ctrl+Print Screen (the
// printer copy) and Ctrl+Alt+T Ctrl+T (which the browser keeps for itself).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/keys.h"

namespace dim {

struct WebKeyEvent {
  std::string_view code;  // KeyboardEvent.code; empty for text without a key (a touch keyboard)
  std::string_view key;   // KeyboardEvent.key, UTF-8
  bool down = true;
  bool shift = false, ctrl = false, alt = false;
  bool alt_graph = false;  // getModifierState("AltGraph"): AltGr typed `key`
};

// One chord of the page, for the help line under the canvas.
struct WebChord {
  char letter;  // with Ctrl+Alt
  std::string_view what;
};
// clang-format off
inline constexpr std::array<WebChord, 4> kWebChords{
    {{'P', "Pause"}, {'B', "Ctrl+Break"}, {'S', "Ctrl+Print Screen"}, {'T', "Ctrl+T"}}};

// Turns the events of one keyboard into strokes. A key going up gives the stroke that its going
// down gave, with the modifiers held then, so that a chord's release is the release of the key
// it stood for.
class WebKeyboard {
 public:
  std::optional<KeyStroke> stroke(const WebKeyEvent& e);

 private:
  struct Held {
    std::string code;
    KeyStroke down;
    bool chord = false;
  };
  std::optional<KeyStroke> release(std::string_view code, const Modifiers& mods);

  std::array<Held, 16> held_{};  // keys down now, by place; a place not listed has code ""
};
// clang-format on

}  // namespace dim
