// The console's input events as the bytes a terminal in raw mode sends, so that the terminal
// form reads the same keys on every system: characters as UTF-8 (AltGr's and the dead keys'
// as the character they make), Ctrl with a letter as its control code, Alt with a key as ESC
// and the key, the other keys as xterm's sequences with their modifiers. A change of the
// window's size is noted as the terminal's would be (signals.h).
#pragma once

#include <windows.h>

#include <string>

namespace dim::os {

class ConsoleKeys {
 public:
  // The bytes of `count` events; what they hold besides keys and sizes is passed over.
  std::string bytes_of(const INPUT_RECORD* records, DWORD count);

 private:
  void key(const KEY_EVENT_RECORD& k, std::string& out);
  wchar_t high_surrogate_ = 0;  // the first half of a character outside the BMP
};

// A change of the console's size: the screen is drawn anew (signals_windows.cpp).
void note_console_resized() noexcept;

}  // namespace dim::os
