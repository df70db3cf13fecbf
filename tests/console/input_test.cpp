// The number prompt, the line editor and pauses, on the test machine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/font.h"
#include "console/input.h"
#include "console/screen.h"
#include "machine/errors.h"
#include "support/test_frame.h"
#include "support/test_machine.h"

namespace dim {
namespace {

// The test machine, plus a look at the screen as each entry wait begins (before the script's key
// for that wait is pressed, so that keys typed ahead there come first).
class WatchedMachine : public test::TestMachine {
 public:
  std::function<void(int)> at_entry_wait;  // gets the number of the wait, from 1
  int entry_waits = 0;
  void wait_begin(WaitFor what) override {
    if (what == WaitFor::Entry && at_entry_wait) at_entry_wait(++entry_waits);
    TestMachine::wait_begin(what);
  }
};

// A script item: a run of plain characters or one key.
struct Item {
  Item(const char* c) : chars(c) {}
  Item(std::string c) : chars(std::move(c)) {}
  Item(KeyStroke k) : stroke(k) {}
  std::string chars;
  std::optional<KeyStroke> stroke;
};

KeyStroke key(Key k, Modifiers m = {}) { return make_stroke(k, 0, m); }
KeyStroke ctrl(char c) {
  return make_stroke(Key::Char, static_cast<std::uint8_t>(c), {.ctrl = true});
}
KeyStroke alt(char c) {
  return make_stroke(Key::Char, static_cast<std::uint8_t>(c), {.alt = true});
}
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};

std::string trimmed(const std::array<std::uint8_t, kTextColumns>& row) {
  std::string s(row.begin(), row.end());
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct Console : ::testing::Test {
  WatchedMachine machine;
  Screen screen{machine};
  test::TestFrame frame{machine};
  Input input{screen, machine, frame};

  Console() {
    screen.set_screen_mode(8);
    screen.set_frame(&frame);
  }
  void script(const std::vector<Item>& items) {
    for (const Item& i : items) {
      if (i.stroke) machine.script.push_back(*i.stroke);
      else machine.type(i.chars);
    }
  }
  std::string row(int r) const {
    return trimmed(screen.state.picture.text[static_cast<std::size_t>(r - 1)]);
  }
  // Whether the cell holds exactly glyph `code` in `colour` on black.
  bool cell_shows(int r, int c, std::uint8_t code, std::uint8_t colour) const {
    const Glyph& g = glyph(code);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool set = g[static_cast<std::size_t>(y)] & (0x80 >> x);
        if (screen.pixel((c - 1) * 8 + x, (r - 1) * 8 + y) != (set ? colour : 0)) return false;
      }
    return true;
  }
  // The picture of `text` written by plain output from row 1, column 1, on a fresh screen.
  static Picture written(const std::string& text) {
    test::TestMachine m;
    Screen s(m);
    s.set_screen_mode(8);
    for (char ch : text) s.put_char(static_cast<std::uint8_t>(ch));
    return s.state.picture;
  }
};

// ---- Editing keys -------------------------------------------------------------------------------

struct EditCase {
  std::vector<Item> keys;  // without the final Enter
  std::string text;
  std::size_t bells = 0;
};

TEST_F(Console, EditingKeys) {
  const std::vector<EditCase> cases = {
      {{"abc"}, "abc"},
      // Backspace: left of the cursor; at position 0 the character under it; empty: nothing.
      {{"abc", key(Key::Backspace)}, "ab"},
      {{"abc", key(Key::Home), key(Key::Backspace)}, "bc"},
      {{key(Key::Backspace)}, ""},
      {{"abc", key(Key::Left), key(Key::Del)}, "ab"},
      {{"abc", key(Key::Del)}, "abc"},
      // Clearing, and deleting to the end.
      {{"abc", key(Key::Esc)}, ""},
      {{"abc", ctrl('u'), "d"}, "d"},
      {{"abcd", key(Key::Left), key(Key::Left), key(Key::End, kCtrl)}, "ab"},
      {{"abcd", key(Key::Left), key(Key::Left), ctrl('e'), "x"}, "abx"},
      // Tab to the next multiple of 8; Right at the end adds a blank.
      {{"abc", key(Key::Tab), "x"}, "abc     x"},
      {{"ab", key(Key::Right), "c"}, "ab c"},
      // Overwrite by default; Ins inserts until a key that moves the cursor.
      {{"abc", key(Key::Home), "x"}, "xbc"},
      {{"abc", key(Key::Left), "xyz"}, "abxyz"},
      {{"abc", key(Key::Home), key(Key::Ins), "x"}, "xabc"},
      {{"abc", key(Key::Home), key(Key::Ins), "x", key(Key::Right), "y"}, "xayc"},
      {{"abc", key(Key::Ins), key(Key::Home), "x"}, "xbc"},
      {{"abc", key(Key::Home), ctrl('r'), ctrl('j'), "x"}, "xbc"},
      {{"abc", key(Key::Home), key(Key::Ins), key(Key::Ins), "x"}, "xbc"},
      {{"abc", key(Key::Home), key(Key::Ins), key(Key::Backspace), key(Key::Tab)}, "        bc"},
      // A key that only beeps, or a function key that does nothing, leaves insert mode on.
      {{"abc", key(Key::Home), key(Key::Ins), key(Key::Up), key(Key::F1), "x"}, "xabc", 1},
      // The control-code twins of the cursor keys.
      {{"abc", ctrl('k'), "x", ctrl('n'), "y"}, "xbcy"},
      {{"abc", ctrl(']'), "x", ctrl('\\'), "y"}, "abx y"},
      // Words are ASCII letters and digits; everything else separates them.
      {{"one two three", key(Key::Left, kCtrl), "X"}, "one two Xhree"},
      {{"one two three", key(Key::Home), key(Key::Right, kCtrl), "X"}, "one Xwo three"},
      {{"one, two", ctrl('b'), ctrl('b'), "X"}, "Xne, two"},
      {{"a\x86"
        "b c",
        key(Key::Home), ctrl('f'), "X"},
       "a\x86X c"},
      {{"ab9", key(Key::Left, kCtrl), ctrl('f'), "X"}, "ab9X"},
      // Codes the table does not name are characters.
      {{"a", ctrl('a'), ctrl('z')}, "a\x01\x1a"},
      // Keys that only beep, and keys that do nothing at all.
      {{"a",
        key(Key::Up),
        key(Key::Down),
        key(Key::Home, kCtrl),
        key(Key::PgDn, kCtrl),
        key(Key::PgUp),
        key(Key::PgDn),
        key(Key::Tab, kShift),
        key(Key::PgUp, kCtrl),
        ctrl('2'),
        alt('1'),
        alt('-'),
        alt('='),
        key(Key::PrintScreen, kCtrl),
        key(Key::F1, kShift),
        alt('a'),
        key(Key::F12, kCtrl),
        ctrl('g'),
        ctrl('l'),
        ctrl('6'),
        ctrl('-'),
        "b"},
       "ab",
       20},
      {{"a", key(Key::F1), key(Key::F12), key(Key::Left, {.alt = true}), key(Key::Up, kCtrl), "b"},
       "ab"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const EditCase& c = cases[i];
    WatchedMachine m;
    Screen s(m);
    s.set_screen_mode(8);
    test::TestFrame f(m);
    Input in(s, m, f);
    for (const Item& item : c.keys) {
      if (item.stroke) m.script.push_back(*item.stroke);
      else m.type(item.chars);
    }
    m.type(Key::Enter);
    EXPECT_EQ(in.edit_line(), c.text) << "case " << i;
    EXPECT_EQ(m.bells.size(), c.bells) << "case " << i;
    // The screen shows the entry and nothing else: no cursor, no stale characters.
    EXPECT_TRUE(s.state.picture.pixels == written(c.text).pixels) << "case " << i;
  }
}

TEST_F(Console, EnterFromTheMiddleAcceptsTheWholeEntryAndCopiesItToThePrinter) {
  frame.copy = true;
  script({"12345", key(Key::Left), key(Key::Left), key(Key::Enter)});
  EXPECT_EQ(input.ask_number("", true), 12345.0f);
  EXPECT_EQ(row(1), "? 12345");
  EXPECT_EQ(screen.state.cursor_row, 2);
  EXPECT_EQ(screen.state.cursor_col, 1);
  // The prompt through text output; at Enter the rest from the cursor and the entry; then one
  // line end, as on the screen.
  EXPECT_EQ(machine.printed, "? 4512345\r\n");
  EXPECT_EQ(frame.polls, 8);  // each wait polls for the break and pause keys
  ASSERT_EQ(machine.entries.size(), 1u);
  EXPECT_EQ(machine.entries[0].text, "12345");
  EXPECT_EQ(machine.entries[0].value, 12345.0f);
}

TEST_F(Console, CursorShapeFollowsInsertMode) {
  const std::vector<std::uint8_t> expected = {0xDB, 0xDB, 0xDC};  // at a, at Ins, at Enter
  std::vector<bool> shown;
  machine.at_entry_wait = [&](int n) {
    shown.push_back(cell_shows(screen.state.cursor_row, screen.state.cursor_col,
                               expected[static_cast<std::size_t>(n - 1)], 15));
  };
  script({"a", key(Key::Ins), key(Key::Enter)});
  input.edit_line();
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true}));
}

// ---- Rows, wrapping and scrolling ---------------------------------------------------------------

TEST_F(Console, RejectedEntriesShowTheirMessagesAndAskAgain) {
  struct Case {
    std::string entry;
    std::vector<std::string> rows_after;  // the rows under the entry, down to the new prompt
    std::string rejection;
  };
  const std::vector<Case> cases = {
      {"abc", {"", "Redo from start", "? 7"}, "Redo from start"},
      {"1e39", {"", "Overflow", "Redo from start", "? 7"}, "Overflow"},
      {"1.5%,2", {"", "Type mismatch", "Redo from start", "? 7"}, "Type mismatch"},
  };
  for (const Case& c : cases) {
    screen.clear_screen();
    machine.entries.clear();
    script({c.entry, key(Key::Enter), "7", key(Key::Enter)});
    EXPECT_EQ(input.ask_number("", true), 7.0f);
    EXPECT_EQ(row(1), "? " + c.entry);
    for (std::size_t i = 0; i < c.rows_after.size(); ++i)
      EXPECT_EQ(row(static_cast<int>(i) + 2), c.rows_after[i]) << c.entry;
    ASSERT_EQ(machine.entries.size(), 2u);
    EXPECT_EQ(machine.entries[0].value, std::nullopt);
    EXPECT_EQ(machine.entries[0].rejection, c.rejection);
    EXPECT_EQ(machine.entries[1].value, 7.0f);
  }
}

TEST_F(Console, PromptWithoutQuestionMark) {
  script({"2", key(Key::Enter)});
  EXPECT_EQ(input.ask_number("vad vill du ta ", false), 2.0f);
  EXPECT_EQ(row(1), "vad vill du ta 2");
}

TEST_F(Console, FillingColumn80OnRow24ScrollsAtOnce) {
  screen.move_cursor(24, 1);
  const std::string entry = std::string(77, '0') + "1";  // "? " and 78 characters fill the row
  int wait_for_enter = 0;
  std::string row23, row24;
  int cursor_row = 0, cursor_col = 0;
  bool cursor_shown = false;
  machine.at_entry_wait = [&](int n) {
    if (n != 79) return;
    wait_for_enter = n;
    row23 = row(23), row24 = row(24);
    cursor_row = screen.state.cursor_row, cursor_col = screen.state.cursor_col;
    cursor_shown = cell_shows(cursor_row, cursor_col, 0xDB, 15);
  };
  script({entry, key(Key::Enter)});
  EXPECT_EQ(input.ask_number("", true), 1.0f);
  ASSERT_EQ(wait_for_enter, 79);
  // Before the next key: scrolled, the cursor on the new row 24.
  EXPECT_EQ(row23, "? " + entry);
  EXPECT_EQ(row24, "");
  EXPECT_EQ(cursor_row, 24);
  EXPECT_EQ(cursor_col, 1);
  EXPECT_TRUE(cursor_shown);
  // Enter's line end scrolls once more.
  EXPECT_EQ(row(22), "? " + entry);
  EXPECT_EQ(screen.state.cursor_row, 24);
}

// ---- Typed ahead, and the 255-character limit ---------------------------------------------------

TEST_F(Console, TypedAheadKeysAreRedrawnOncePerGroup) {
  const std::string burst = "ABCDEFGHIJKLMNO";  // 15 waiting, and the script's key as the 16th
  std::uint64_t at_burst = 0, after_burst = 0;
  machine.at_entry_wait = [&](int n) {
    if (n == 13) {
      at_burst = screen.state.picture.revision;
      machine.type_ahead(burst);
    }
    if (n == 14) after_burst = screen.state.picture.revision;
  };
  script({"abcdefghij", key(Key::Home), key(Key::Ins), "P", key(Key::Enter)});
  EXPECT_EQ(input.edit_line(), burst + "P" + "abcdefghij");
  // Each key takes the cursor away and shows it again (the first was shown before the wait),
  // and the 26 characters from the insertion on are written once.
  EXPECT_EQ(after_burst - at_burst, 16u + 15u + 26u + 1u);
}

TEST_F(Console, EntryHoldsAtMost255Characters) {
  struct Case {
    std::size_t typed;  // one key a wait
    std::string burst;  // then waiting all at once (the last from the script)
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {255, "", 255},                    // full
      {256, "", 255},                    // the 256th is dropped with the bell
      {250, std::string(16, 'y'), 250},  // the whole group of 16 is dropped, with one bell
      {239, std::string(16, 'y'), 255},  // a group that just fits
  };
  for (const Case& c : cases) {
    WatchedMachine m;
    Screen s(m);
    s.set_screen_mode(8);
    test::TestFrame f(m);
    Input in(s, m, f);
    const std::size_t waits = c.typed;
    m.at_entry_wait = [&](int n) {
      if (!c.burst.empty() && static_cast<std::size_t>(n) == waits + 1)
        m.type_ahead(c.burst.substr(1));
    };
    m.type(std::string(c.typed, 'x'));
    if (!c.burst.empty()) m.type(c.burst.substr(0, 1));
    m.type(Key::Enter);
    const Cp437Text text = in.edit_line();
    EXPECT_EQ(text.size(), c.length) << c.typed << " + " << c.burst.size();
    EXPECT_EQ(m.bells.size(), c.typed + c.burst.size() > 255 ? 1u : 0u)
        << c.typed << " + " << c.burst.size();
    EXPECT_TRUE(s.state.picture.pixels == written(text).pixels);
  }
}

// ---- Break and the label line -------------------------------------------------------------------

TEST_F(Console, CtrlCWritesToTheEndOfTheEntryAndBreaks) {
  script({"12", key(Key::Home), ctrl('c')});
  try {
    input.ask_number("", true);
    FAIL() << "no break";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, err::kBreak);
  }
  EXPECT_EQ(row(1), "? 12");
  EXPECT_EQ(screen.state.cursor_col, 5);
  EXPECT_TRUE(machine.entries.empty());
}

TEST_F(Console, CtrlTSwitchesTheKeyLabelLine) {
  std::string labels;
  for (int k = 1; k <= 10; ++k) {
    std::string field = std::to_string(k);
    field.resize(8, ' ');
    labels += field;
  }
  labels.erase(labels.find_last_not_of(' ') + 1);
  std::vector<std::string> row25;
  std::vector<int> cursor_cols;
  machine.at_entry_wait = [&](int) {
    row25.push_back(row(25));
    cursor_cols.push_back(screen.state.cursor_col);
  };
  script({"12", ctrl('t'), ctrl('t'), key(Key::Enter)});
  EXPECT_EQ(input.ask_number("", true), 12.0f);
  EXPECT_EQ(row25, (std::vector<std::string>{"", "", "", labels, ""}));
  EXPECT_EQ(cursor_cols, (std::vector<int>{3, 4, 5, 5, 5}));
  EXPECT_FALSE(screen.state.key_label_line);
}

// ---- Pauses -------------------------------------------------------------------------------------

// clang-format off
TEST_F(Console, TimedPauseLastsItsTicks) {
  const std::vector<std::pair<std::int32_t, std::uint64_t>> cases = {
      {1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {8, 146}, {131071, 2385492},
  };
  for (auto [seconds, ticks] : cases) {
    const std::uint64_t start = machine.pause_clock();
    input.pause(seconds);
    EXPECT_EQ(machine.pause_clock() - start, ticks) << seconds << " s";
  }
}
// clang-format on

TEST_F(Console, PauseWithoutLimitWaitsForAKey) {
  for (std::int32_t seconds : {0, -1, 131072}) {
    EXPECT_THROW(input.pause(seconds), MachineStop) << seconds;  // no key will come
    machine.script.push_back(key(Key::Enter));
    const std::uint64_t start = machine.pause_clock();
    input.pause(seconds);
    EXPECT_EQ(machine.pause_clock(), start);
    // The key that ended it stays for the next prompt.
    auto k = machine.read_key();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->code, 13);
  }
}

TEST_F(Console, KeysAlreadyWaitingDoNotEndAPause) {
  machine.type_ahead("x");
  input.pause(2);
  EXPECT_EQ(machine.pause_clock(), 36u);
  machine.type("y");
  input.pause(0);
  EXPECT_EQ(machine.read_key()->code, 'x');
  EXPECT_EQ(machine.read_key()->code, 'y');
}

TEST_F(Console, ShiftAloneEndsAPauseAndLeavesNothing) {
  machine.type(Key::Shift);
  input.pause(0);
  EXPECT_FALSE(machine.key_waiting());
  // A blank that ended a pause is the first character of the next entry.
  machine.type(" ");
  input.pause(3);
  script({"1", key(Key::Enter)});
  EXPECT_EQ(input.ask_number("", true), 1.0f);
  EXPECT_EQ(row(1), "?  1");
}

}  // namespace
}  // namespace dim
