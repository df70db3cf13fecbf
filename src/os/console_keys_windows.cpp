#include "os/console_keys_windows.h"

#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

// xterm's modifier parameter: 1 and the sum of Shift 1, Alt 2, Ctrl 4.
int modifier_parameter(bool shift, bool alt, bool ctrl) {
  return 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
}

// CSI [1;m] final, or SS3 final (F1 to F4 unmodified).
std::string letter_sequence(char final, int mods, bool ss3) {
  if (mods == 1) return std::string(ss3 ? "\x1bO" : "\x1b[") + final;
  return "\x1b[1;" + std::to_string(mods) + final;
}

std::string tilde_sequence(int number, int mods) {
  return "\x1b[" + std::to_string(number) + (mods == 1 ? "" : ";" + std::to_string(mods)) + '~';
}

// The sequence of a key that sends no character, empty for one a terminal has none for.
std::string named_key(WORD key, int mods) {
  switch (key) {
    case VK_UP: return letter_sequence('A', mods, false);
    case VK_DOWN: return letter_sequence('B', mods, false);
    case VK_RIGHT: return letter_sequence('C', mods, false);
    case VK_LEFT: return letter_sequence('D', mods, false);
    case VK_HOME: return letter_sequence('H', mods, false);
    case VK_END: return letter_sequence('F', mods, false);
    case VK_INSERT: return tilde_sequence(2, mods);
    case VK_DELETE: return tilde_sequence(3, mods);
    case VK_PRIOR: return tilde_sequence(5, mods);
    case VK_NEXT: return tilde_sequence(6, mods);
    case VK_F1: return letter_sequence('P', mods, true);
    case VK_F2: return letter_sequence('Q', mods, true);
    case VK_F3: return letter_sequence('R', mods, true);
    case VK_F4: return letter_sequence('S', mods, true);
    case VK_F5: return tilde_sequence(15, mods);
    case VK_F6: return tilde_sequence(17, mods);
    case VK_F7: return tilde_sequence(18, mods);
    case VK_F8: return tilde_sequence(19, mods);
    case VK_F9: return tilde_sequence(20, mods);
    case VK_F10: return tilde_sequence(21, mods);
    case VK_F11: return tilde_sequence(23, mods);
    case VK_F12: return tilde_sequence(24, mods);
    // The keyboard protocol of newer terminals has a number for Pause.
    case VK_PAUSE: return "\x1b[57362" + (mods == 1 ? "" : ";" + std::to_string(mods)) + 'u';
    default: return {};
  }
}

}  // namespace

void ConsoleKeys::key(const KEY_EVENT_RECORD& k, std::string& out) {
  if (!k.bKeyDown) return;
  const DWORD state = k.dwControlKeyState;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const wchar_t ch = k.uChar.UnicodeChar;
  std::string one = named_key(k.wVirtualKeyCode, modifier_parameter(shift, alt, ctrl));
  if (one.empty() && k.wVirtualKeyCode == VK_TAB && shift) one = "\x1b[Z";
  if (one.empty()) {
    if (ch == 0) return;  // a modifier alone, a dead key waiting for the next
    if (ch >= 0xD800 && ch < 0xDC00) {
      high_surrogate_ = ch;
      return;
    }
    std::wstring wide;
    if (ch >= 0xDC00 && ch < 0xE000) {
      if (high_surrogate_ == 0) return;
      wide = {high_surrogate_, ch};
    } else {
      wide = {ch};
    }
    high_surrogate_ = 0;
    one = to_utf8(wide);
    // Alt with a key is ESC and the key; AltGr (Ctrl and Alt together) makes a character of
    // its own, sent as it is.
    if (alt && !(ctrl && ch >= 0x20)) one.insert(0, 1, '\x1b');
  }
  for (WORD n = 0; n < (k.wRepeatCount == 0 ? 1 : k.wRepeatCount); ++n) out += one;
}

std::string ConsoleKeys::bytes_of(const INPUT_RECORD* records, DWORD count) {
  std::string out;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == KEY_EVENT) key(records[i].Event.KeyEvent, out);
    else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) note_console_resized();
  }
  return out;
}

}  // namespace dim::os
