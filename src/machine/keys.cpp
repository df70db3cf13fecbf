/*
 * Builds key strokes with the character code a PC keyboard gives, and tells which strokes may
 * enter the type-ahead buffer.
 */
#include "machine/keys.h"

namespace dim {

namespace {

// Letters give their place in the alphabet: 'c' is 'c' - 'a' + 1 = 3. Capitals must be folded
// beforehand, since 'C' would give 0.
std::uint8_t ctrl_code(std::uint8_t base) {
  if (base >= 'a' && base <= 'z') return static_cast<std::uint8_t>(base - 'a' + 1);
  switch (base) {
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '6': return 30;
    case '-': return 31;
    default: return 0;  // Ctrl+2 and the keys that give no character with Ctrl
  }
}

}  // namespace

KeyStroke make_stroke(Key key, std::uint8_t typed, Modifiers mods, bool down) {
  KeyStroke k;
  k.key = key;
  k.down = down;
  k.mods = mods;
  switch (key) {
    case Key::Char:
      // Folds A to Z only; a shifted sign stays as typed, so Ctrl with '^' gives 0, not the 30 of
      // '6'.
      k.base =
          (typed >= 'A' && typed <= 'Z') ? static_cast<std::uint8_t>(typed - 'A' + 'a') : typed;
      // Alt is tested before Ctrl, so Ctrl+Alt+c gives 0 rather than 3.
      if (mods.alt) k.code = 0;
      else if (mods.ctrl) k.code = ctrl_code(k.base);
      else k.code = typed;
      break;
    case Key::Enter: k.code = mods.alt ? 0 : mods.ctrl ? 10 : 13; break;
    case Key::Backspace: k.code = mods.alt ? 0 : mods.ctrl ? 127 : 8; break;
    case Key::Tab: k.code = (mods.shift || mods.ctrl || mods.alt) ? 0 : 9; break;
    case Key::Esc: k.code = mods.alt ? 0 : 27; break;
    default: k.code = 0; break;
  }
  return k;
}

bool is_storable(const KeyStroke& k) {
  if (!k.down) return false;
  switch (k.key) {
    case Key::None:
    case Key::Shift:
    case Key::Ctrl:
    case Key::Alt:
    case Key::CapsLock:
    case Key::NumLock:
    case Key::ScrollLock:
    case Key::Pause:
    case Key::Break: return false;
    case Key::PrintScreen:
      return k.mods.ctrl;  // Ctrl+Print Screen is stored; Print Screen alone prints the screen
    default: return true;
  }
}

}  // namespace dim
