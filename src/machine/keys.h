// Keys as the keyboard reports them: the key's identity, the character it gives and the Shift,
// Ctrl and Alt state, going down and coming up.
#pragma once

#include <cstdint>

namespace dim {

// The identity of a key, as the keyboard reports it (the PC's scan code, in effect).
// clang-format off
enum class Key : std::uint8_t {
  None,
  Char,  // a key that types a character: letters, digits, punctuation, the space bar
  Enter, Backspace, Tab, Esc, Del, Ins, Home, End, Left, Right, Up, Down, PgUp, PgDn,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Shift, Ctrl, Alt, CapsLock, NumLock, ScrollLock,
  Pause, Break, PrintScreen,
};
// clang-format on

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
  bool operator==(const Modifiers&) const = default;
};

// One key going down or up. Stored keys (in the type-ahead buffer) are the strokes going down.
struct KeyStroke {
  Key key = Key::None;
  // For Key::Char: the character of the key without Ctrl and Alt, in code page 437 and in
  // lower case for the letters a to z ('a', '2', '-', 0x86 for å). 0 otherwise.
  std::uint8_t base = 0;
  // The character code the PC keyboard gives: ASCII or code page 437, Ctrl+letter 1 to 26,
  // Enter 13, Backspace 8, Tab 9, Esc 27; 0 for the extended keys (cursor keys, F1..F12,
  // Alt combinations, Shift+Tab, Ctrl+2).
  std::uint8_t code = 0;
  bool down = true;
  Modifiers mods;
  bool operator==(const KeyStroke&) const = default;
};

// A stroke for `key` with the PC's character code worked out from the key and its modifiers.
// `typed` is the character a Key::Char key types (code page 437, as shifted by the layout).
KeyStroke make_stroke(Key key, std::uint8_t typed, Modifiers mods, bool down = true);

// Whether the platform keeps a stroke in the type-ahead buffer (keys going down that give a
// character or an editing/function key; Shift, Ctrl, Alt and the lock keys alone do not).
bool is_storable(const KeyStroke& k);

}  // namespace dim
