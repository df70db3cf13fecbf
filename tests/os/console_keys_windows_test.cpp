// The console's input events read as the bytes a terminal sends: what the terminal form's
// decoder then makes of them is the same keys as on Linux.
#include "os/console_keys_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/signals.h"
#include "os/wakeup.h"

namespace dim::os {
namespace {

// Builds console input records by hand, runs each list through a converter and compares the bytes
// that come out with the expected string. A record is by default one press with no modifier, so a
// case states only what differs. The resize test sends a record that gives no bytes and looks for
// its effect in a SignalCatcher instead.
INPUT_RECORD key(WORD virtual_key, wchar_t ch, DWORD state = 0, bool down = true, WORD repeat = 1) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = repeat;
  r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

// A new converter for each call, so nothing it may keep between records reaches the next case;
// both halves of a split character must therefore be in one list.
std::string bytes(const std::vector<INPUT_RECORD>& records) {
  ConsoleKeys keys;
  return keys.bytes_of(records.data(), static_cast<DWORD>(records.size()));
}

TEST(ConsoleKeys, KeysAsATerminalSendsThem) {
  // Windows reports AltGr as right Alt with left Ctrl, which must give neither Alt's ESC nor a
  // control code.
  constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
  const struct {
    const char* what;
    std::vector<INPUT_RECORD> records;
    std::string sent;
  } cases[] = {
      {"a letter, its release passed over", {key('A', L'a'), key('A', L'a', 0, false)}, "a"},
      {"å as UTF-8", {key(0xDD, L'\u00e5')}, "\xc3\xa5"},
      {"AltGr's character alone", {key('2', L'@', kAltGr)}, "@"},
      {"Alt with a letter: ESC and the letter", {key('X', L'x', LEFT_ALT_PRESSED)}, "\x1bx"},
      {"Ctrl with a letter: its control code", {key('S', 0x13, LEFT_CTRL_PRESSED)}, "\x13"},
      {"a modifier alone and a dead key send nothing", {key(VK_SHIFT, 0), key(0xBA, 0)}, ""},
      {"the arrows", {key(VK_LEFT, 0), key(VK_UP, 0, SHIFT_PRESSED)}, "\x1b[D\x1b[1;2A"},
      {"Delete, Ctrl+Home",
       {key(VK_DELETE, 0), key(VK_HOME, 0, RIGHT_CTRL_PRESSED)},
       "\x1b[3~\x1b[1;5H"},
      {"F1 and Shift+F12", {key(VK_F1, 0), key(VK_F12, 0, SHIFT_PRESSED)}, "\x1bOP\x1b[24;2~"},
      {"Shift+Tab", {key(VK_TAB, L'\t', SHIFT_PRESSED)}, "\x1b[Z"},
      {"Pause", {key(VK_PAUSE, 0)}, "\x1b[57362u"},
      {"a held key repeats", {key('B', L'b', 0, true, 3)}, "bbb"},
      {"a character beyond the BMP in two halves",
       {key(0, 0xD83D), key(0, 0xDE00)},
       "\xf0\x9f\x98\x80"},
  };
  // The modifier parameter is 1 plus Shift's 1 or Ctrl's 4, hence 2 and 5.
  for (const auto& c : cases) EXPECT_EQ(bytes(c.records), c.sent) << c.what;
}

TEST(ConsoleKeys, AChangeOfSizeIsNotedForTheScreen) {
  Wakeup wakeup;
  // The catcher is never handed to the converter, so it must exist before the record is read.
  SignalCatcher catcher(wakeup, {.resize = true});
  INPUT_RECORD size{};
  size.EventType = WINDOW_BUFFER_SIZE_EVENT;
  size.Event.WindowBufferSizeEvent.dwSize = {100, 30};
  EXPECT_FALSE(catcher.resized());
  EXPECT_EQ(bytes({size}), "");
  EXPECT_TRUE(catcher.take_resized());
  EXPECT_FALSE(catcher.resized());
}

}  // namespace
}  // namespace dim::os
