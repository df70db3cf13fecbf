/*
 * Drives a Screen on a simulated machine and checks what it leaves behind in three places: the
 * grid of character codes, the pixels, and the machine's own records of bells, waits, printed
 * bytes and console bytes. Most tests use a fixture whose screen is already in mode 8, move the
 * cursor, write through put_char, print_line or the console calls, then compare whole cells with
 * the font's glyphs. Rows and columns count from 1 while pixels count from 0, and a text row is 8
 * pixel rows high, so row 25 is y 192 to 199. That bottom row carries the key labels and stays put
 * when rows 1 to 24 scroll. The tests of the mode itself, and of a bell without a player, build
 * their own machine and screen.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/font.h"
#include "machine/errors.h"
#include "support/test_frame.h"
#include "support/test_machine.h"

namespace dim {
namespace {

using test::TestFrame;
using test::TestMachine;

// Each test gets a fresh machine, frame and screen, so no cursor position, colour or recorded bell
// carries over from one test to the next.
class ScreenTest : public ::testing::Test {
 protected:
  // The screen keeps looking at this frame after the call: the printer tests switch frame.copy on
  // later and the output follows.
  ScreenTest() {
    screen.set_frame(&frame);
    screen.set_screen_mode(8);
  }

  // Returns the stored character codes of a row, not what the pixels show; a test that cares about
  // both also has to call cell_is. Rows count from 1, so row 25 is element 24.
  std::string row_text(int row) const {
    const auto& r = screen.state.picture.text[static_cast<std::size_t>(row - 1)];
    return std::string(r.begin(), r.end());
  }
  // Row text without its trailing blanks.
  std::string row_trimmed(int row) const {
    std::string s = row_text(row);
    // For a row of blanks find_last_not_of returns npos, and npos + 1 wraps round to 0, so the
    // whole string is erased and the result is "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  // The cell shows glyph c in `colour` on pixel value 0, nothing else.
  ::testing::AssertionResult cell_is(int row, int col, std::uint8_t c, std::uint8_t colour) const {
    const Glyph& g = glyph(c);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The highest bit of a glyph row is its leftmost pixel: x = 0 tests 0x80, x = 7 tests
        // 0x01.
        const bool set = g[static_cast<std::size_t>(y)] & (0x80 >> x);
        const std::uint8_t want = set ? colour : 0;
        // Cell (25,73), for example, starts at pixel (576,192).
        const std::uint8_t got = screen.pixel((col - 1) * 8 + x, (row - 1) * 8 + y);
        if (got != want)
          return ::testing::AssertionFailure()
                 << "cell (" << row << "," << col << ") pixel (" << x << "," << y << ") is "
                 << int(got) << ", want " << int(want);
      }
    return ::testing::AssertionSuccess();
  }

  // Takes pixel rows, not text rows, with both ends included: 0 to 191 covers text rows 1 to 24,
  // and 192 to 199 is row 25.
  bool rows_blank(int first_y, int last_y) const {
    for (int y = first_y; y <= last_y; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (screen.pixel(x, y) != 0) return false;
    return true;
  }

  void at(int row, int col) { screen.move_cursor(row, col); }
  // The column can be 81: column 80 has been filled and the move to the next row is still pending.
  std::pair<int, int> cursor() const { return {screen.state.cursor_row, screen.state.cursor_col}; }

  // The order of these members matters: the frame and the screen are built on the machine, and the
  // screen is given the frame's address, so the screen is declared last and destroyed first.
  TestMachine machine;
  TestFrame frame{machine};
  Screen screen{machine};
};

// Holds no blanks, so row_trimmed cannot cut off part of it, and the cycle of 26 makes a shifted
// row visible: of 82 letters the last two, on the second row, are "cd".
std::string letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// ---- Modes and colours --------------------------------------------------------------------------

TEST(ScreenModeTest, ShowsBlackUntilTheModeIsSetThenTheStandardColours) {
  TestMachine machine;
  Screen screen(machine);
  for (const Rgb& c : screen.state.picture.colours) EXPECT_EQ(c, Rgb{});

  screen.set_screen_mode(8);
  EXPECT_TRUE(machine.display_open);
  EXPECT_EQ(screen.state.mode, 8);
  for (std::size_t v = 0; v < 16; ++v)
    EXPECT_EQ(screen.state.picture.colours[v], kStandardColours[v]);
  // A literal value, because the loop above compares the picture with the very table it is meant
  // to show and would not notice a wrong entry in it.
  EXPECT_EQ(kStandardColours[6], (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(screen.state.foreground, 15);
  EXPECT_EQ(screen.state.draw_color, 15);
  EXPECT_EQ(screen.state.cursor_row, 1);
  EXPECT_EQ(screen.state.cursor_col, 1);
  // The pen starts in the middle of the 640 x 200 pixels.
  EXPECT_EQ(screen.state.pen_x, 320);
  EXPECT_EQ(screen.state.pen_y, 100);
}

// clang-format off
TEST(ScreenModeTest, FailsWithoutAModeOrAnotherModeOrNoDisplay) {
  struct Case {
    std::optional<int> mode;
    bool display_ok;
  };
  // A missing mode, two modes that are not accepted, and the right mode on a machine whose display
  // does not open: all four end in the same error.
  for (const Case& c : {Case{std::nullopt, true}, Case{7, true}, Case{0, true}, Case{8, false}}) {
    TestMachine machine;
    machine.display_ok = c.display_ok;
    Screen screen(machine);
    try {
      screen.set_screen_mode(c.mode);
      ADD_FAILURE() << "no error for mode " << c.mode.value_or(-1);
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, err::kIllegalFunctionCall);
    }
    // A failed call leaves the screen as it was before any mode was set, with the colours still
    // black.
    EXPECT_EQ(screen.state.mode, 0);
    EXPECT_EQ(screen.state.picture.colours[15], Rgb{});
  }
}
// clang-format on

TEST_F(ScreenTest, SettingTheModeAgainOnlyResetsTheColours) {
  screen.print_line("abc");
  screen.set_color({2, 3});
  screen.state.draw_color = 4;
  screen.state.pen_x = 10;
  const auto pixels = screen.state.picture.pixels;

  screen.set_screen_mode(8);
  EXPECT_EQ(screen.state.foreground, 15);
  EXPECT_EQ(screen.state.draw_color, 15);
  // The background is not among the colours that are reset: entry 0 keeps the 3 set above, while
  // the foreground and the drawing colour go back to 15.
  EXPECT_EQ(screen.state.palette[0], 3);
  EXPECT_EQ(screen.state.pen_x, 10);
  EXPECT_EQ(screen.state.picture.pixels, pixels);
  // Where print_line("abc") left the cursor; setting the mode again does not send it home.
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

// clang-format off
TEST_F(ScreenTest, SetColorFailuresChangeNothing) {
  // Values outside 0 to 15, and a third argument whatever its value. In {1, 16} the first argument
  // is good, so all of them have to be checked before any is stored, or the foreground would
  // become 1.
  const std::vector<std::vector<std::optional<int>>> failing = {
      {16}, {-1}, {1, 16}, {std::nullopt, 16}, {1, 2, 3}, {std::nullopt, std::nullopt, 0}};
  // Neither the starting colour 15 nor a value from the failing lists, so both a reset and a
  // half-done change would show.
  screen.set_color({9});
  const auto revision = screen.state.picture.revision;
  for (const auto& args : failing) {
    SCOPED_TRACE(::testing::PrintToString(args));
    try {
      // A braced list has a fixed length in the source, so each number of arguments needs its own
      // call.
      switch (args.size()) {
        case 1: screen.set_color({args[0]}); break;
        case 2: screen.set_color({args[0], args[1]}); break;
        default: screen.set_color({args[0], args[1], args[2]}); break;
      }
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, err::kIllegalFunctionCall);
    }
    EXPECT_EQ(screen.state.foreground, 9);
    EXPECT_EQ(screen.state.palette[0], 0);
    EXPECT_EQ(screen.state.picture.revision, revision);
  }
}
// clang-format on

TEST_F(ScreenTest, SetColorWithNoArgumentChangesNothing) {
  screen.set_color({4});
  screen.put_char('A');
  // A copy of the whole state, so the three calls below are measured against the same starting
  // point.
  const ScreenState before = screen.state;
  screen.set_color({});
  screen.set_color({std::nullopt});
  screen.set_color({std::nullopt, std::nullopt});
  EXPECT_EQ(screen.state.foreground, before.foreground);
  EXPECT_EQ(screen.state.draw_color, before.draw_color);
  EXPECT_EQ(screen.state.palette, before.palette);
  EXPECT_EQ(screen.state.picture.pixels, before.picture.pixels);
  EXPECT_EQ(screen.state.picture.revision, before.picture.revision);
}

// Text takes the foreground at once, but draw_color is a separate value that takes it over at
// clear_screen: it stays 15 after set_color({1}) and becomes 1 with the clear.
TEST_F(ScreenTest, ForegroundColoursLaterTextButNotLinesUntilTheNextClear) {
  screen.put_char('A');
  screen.set_color({15});
  screen.set_color({1});
  EXPECT_EQ(screen.state.draw_color, 15);
  screen.put_char('B');
  EXPECT_TRUE(cell_is(1, 1, 'A', 15));  // text already shown keeps its colour
  EXPECT_TRUE(cell_is(1, 2, 'B', 1));
  screen.clear_screen();
  EXPECT_EQ(screen.state.draw_color, 1);
}

// Pixels hold palette numbers, not colours, so a new background recolours the picture without
// touching one pixel. The revision still has to grow, although the pixels compare equal.
TEST_F(ScreenTest, BackgroundChangesOnlyPaletteEntryZero) {
  screen.put_char('A');
  const auto pixels = screen.state.picture.pixels;
  const auto revision = screen.state.picture.revision;
  screen.set_color({std::nullopt, 2});
  EXPECT_EQ(screen.state.palette[0], 2);
  EXPECT_EQ(screen.state.picture.colours[0], kStandardColours[2]);
  for (std::size_t v = 1; v < 16; ++v)
    EXPECT_EQ(screen.state.picture.colours[v], kStandardColours[v]);
  EXPECT_EQ(screen.state.foreground, 15);
  EXPECT_EQ(screen.state.picture.pixels, pixels);
  EXPECT_GT(screen.state.picture.revision, revision);
}

// ---- Clearing -----------------------------------------------------------------------------------

TEST_F(ScreenTest, ClearScreenBlanksEverythingAndResetsPenAndDrawing) {
  screen.print_line("hello");
  // y = 195 lies in text row 25, so this shows that the clear reaches the bottom row as well while
  // the key labels are off.
  screen.set_pixel(5, 195, 3);
  screen.state.pen_x = -40;
  screen.state.pen_y = 7;
  screen.state.draw.scale = 8;
  screen.state.draw.rotated = true;
  screen.state.draw.frac_x = 3;
  screen.state.draw.blind_next = true;
  screen.set_color({6});

  screen.clear_screen();
  EXPECT_TRUE(rows_blank(0, 199));
  EXPECT_EQ(row_trimmed(1), "");
  EXPECT_EQ(screen.state.pen_x, 320);
  EXPECT_EQ(screen.state.pen_y, 100);
  EXPECT_EQ(screen.state.draw.scale, 0);
  EXPECT_FALSE(screen.state.draw.rotated);
  EXPECT_EQ(screen.state.draw.frac_x, 128);
  EXPECT_FALSE(screen.state.draw.blind_next);
  EXPECT_EQ(screen.state.draw_color, 6);
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

// ---- Wrapping and line ends ---------------------------------------------------------------------

// clang-format off
TEST_F(ScreenTest, LongTextsWrapStrictlyAfterColumn80) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> row_lengths;
  };
  // At exactly 80 characters "next" has to land on row 2, not row 3: the wrap after column 80 is
  // still pending when the line end comes, and the two together move down one row. In the same way
  // 160 characters fill two rows and "next" follows on row 3.
  for (const Case& c : {Case{0, {}}, Case{79, {79}}, Case{80, {80}}, Case{82, {80, 2}}, Case{132, {80, 52}},
                        Case{160, {80, 80}}}) {
    SCOPED_TRACE(c.length);
    screen.clear_screen();
    const std::string text = letters(c.length);
    screen.print_line(text);
    screen.print_line("next");
    std::size_t used = 0;
    int row = 1;
    for (std::size_t n : c.row_lengths) {
      EXPECT_EQ(row_trimmed(row), text.substr(used, n)) << "row " << row;
      used += n;
      ++row;
    }
    if (c.row_lengths.empty()) ++row;  // an empty text leaves an empty row
    EXPECT_EQ(row_trimmed(row), "next") << "row " << row;
    EXPECT_EQ(cursor(), std::make_pair(row + 1, 1));
  }
}
// clang-format on

TEST_F(ScreenTest, CharacterEightyOneGoesToTheNextRowEvenWhenBlank) {
  // The blank is character 81. It is not swallowed by the wrap but takes column 1 of row 2, which
  // puts the y in column 2.
  screen.print_line(std::string(80, 'x') + " y");
  EXPECT_EQ(row_text(1), std::string(80, 'x'));
  EXPECT_EQ(row_trimmed(2), " y");
  EXPECT_TRUE(cell_is(2, 2, 'y', 15));

  // Column 81 is pending: the row stays until the next printable character.
  screen.clear_screen();
  for (int i = 0; i < 80; ++i) screen.put_char('z');
  EXPECT_EQ(cursor(), std::make_pair(1, 81));
  screen.put_char(' ');
  EXPECT_EQ(cursor(), std::make_pair(2, 2));
}

// From column 75 there are 80 - 75 + 1 = 6 cells left. Six characters stay on the row; seven are
// moved as a whole to the next row instead of being split. A text too long for any row, starting
// in column 1, gets no such move and simply wraps, as the long texts above show.
TEST_F(ScreenTest, PrintLineStartsANewRowOnlyWhenTheTextDoesNotFit) {
  at(3, 75);
  screen.print_line("123456");  // room for 6
  EXPECT_EQ(row_trimmed(3), std::string(74, ' ') + "123456");
  at(5, 75);
  screen.print_line("1234567");
  EXPECT_EQ(row_trimmed(5), "");
  EXPECT_EQ(row_trimmed(6), "1234567");
  EXPECT_EQ(cursor(), std::make_pair(7, 1));
}

TEST_F(ScreenTest, EmptyPrintLineOnlyMovesDown) {
  at(5, 1);
  const auto pixels = screen.state.picture.pixels;
  screen.print_line("");
  EXPECT_EQ(cursor(), std::make_pair(6, 1));
  EXPECT_EQ(screen.state.picture.pixels, pixels);
}

TEST_F(ScreenTest, LineEndOnRow24ScrollsTextAndLinesButNotRow25) {
  // With the labels on, row 25 has something in it that would visibly move if the scroll took it
  // along.
  screen.switch_key_label_line();
  for (int r = 1; r <= 24; ++r) screen.print_line("row" + std::to_string(r));  // scrolls once
  EXPECT_EQ(row_trimmed(1), "row2");
  EXPECT_EQ(row_trimmed(23), "row24");
  EXPECT_EQ(row_trimmed(24), "");
  EXPECT_EQ(cursor(), std::make_pair(24, 1));

  // Scrolling moves everything up by 8 pixels: this line goes from y = 20 to 12, and the one at
  // 190 to 182.
  for (int x = 0; x < kScreenWidth; ++x) screen.set_pixel(x, 20, 5);   // a line in row 3
  for (int x = 0; x < kScreenWidth; ++x) screen.set_pixel(x, 190, 6);  // a line in row 24
  const std::string row25 = row_text(25);

  screen.put_char(13);
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(row_trimmed(1), "row3");
  EXPECT_EQ(row_trimmed(22), "row24");
  EXPECT_TRUE(cell_is(1, 1, 'r', 15));
  EXPECT_EQ(screen.pixel(100, 12), 5);
  EXPECT_EQ(screen.pixel(100, 20), 0);
  EXPECT_EQ(screen.pixel(100, 182), 6);
  // Row 24 is blanked after the scroll, and the check stops at 191 because the labels begin at
  // 192.
  EXPECT_TRUE(rows_blank(184, 191));
  EXPECT_EQ(row_text(25), row25);
  EXPECT_TRUE(cell_is(25, 1, '1', 15));
  EXPECT_TRUE(cell_is(25, 73, '1', 15));

  // From row 25 a line end goes back to row 24 and scrolls as well.
  at(25, 10);
  screen.put_char(10);
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(row_trimmed(1), "row4");
  EXPECT_EQ(row_text(25), row25);
  EXPECT_TRUE(cell_is(25, 1, '1', 15));
}

// ---- Control codes and cells --------------------------------------------------------------------

// clang-format off
TEST_F(ScreenTest, ControlCodesMoveTheCursor) {
  struct Case {
    std::uint8_t code;
    int row, col, want_row, want_col;
  };
  // Codes 13 and 10 end the line, 11 goes home, 28 to 31 move right, left, up and down, 9 is a tab
  // and 7 the bell. Moves right and left cross row ends, but at (24,80), (25,80), (1,1) and (25,1)
  // they stay where they are and nothing scrolls. From the pending column 81, right goes to the
  // next row and left back to 80. Tab stops are columns 1, 9, 17 and so on: from 74 the blanks run
  // up to column 80 and leave 81 pending, and from 81 the tab starts on the next row and ends at
  // 9.
  const Case cases[] = {
      {13, 5, 7, 6, 1},   {10, 5, 7, 6, 1},   {11, 5, 7, 1, 1},
      {28, 3, 10, 3, 11}, {28, 3, 80, 4, 1},  {28, 3, 81, 4, 1}, {28, 24, 80, 24, 80}, {28, 25, 80, 25, 80},
      {29, 3, 10, 3, 9},  {29, 3, 1, 2, 80},  {29, 3, 81, 3, 80}, {29, 1, 1, 1, 1},    {29, 25, 1, 25, 1},
      {30, 2, 5, 1, 5},   {30, 24, 5, 23, 5}, {30, 1, 5, 1, 5},  {30, 25, 5, 25, 5},
      {31, 1, 5, 2, 5},   {31, 23, 5, 24, 5}, {31, 24, 5, 24, 5}, {31, 25, 5, 25, 5},
      {9, 1, 1, 1, 9},    {9, 1, 8, 1, 9},    {9, 1, 9, 1, 17},  {9, 1, 74, 1, 81},    {9, 1, 81, 2, 9},
      {7, 4, 4, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " at " << c.row << "," << c.col);
    screen.clear_screen();
    at(c.row, c.col);
    screen.put_char(c.code);
    EXPECT_EQ(cursor(), std::make_pair(c.want_row, c.want_col));
    EXPECT_TRUE(rows_blank(0, 199));  // blanks of a tab included: nothing shows
  }
  // Counted over the whole table: the single entry with code 7 rings, and no other code does.
  EXPECT_EQ(machine.bells.size(), 1u);
}
// clang-format on

TEST_F(ScreenTest, TabWritesBlanksOverOldText) {
  screen.put_char('a');
  screen.put_char(9);
  EXPECT_EQ(cursor(), std::make_pair(1, 9));
  at(1, 1);
  screen.print_line(std::string(12, 'q'));
  at(1, 3);
  // From column 3 the tab writes six blanks, over columns 3 to 8, and leaves the q's from column 9
  // on.
  screen.put_char(9);
  EXPECT_EQ(row_trimmed(1), "qq      qqqq");
  EXPECT_TRUE(cell_is(1, 3, ' ', 15));
}

// Code 12 does less than clear_screen: it blanks rows 1 to 24 and sends the cursor home, but
// leaves the labels on row 25 and the pen, here still at 7 and not back at 320.
TEST_F(ScreenTest, FormFeedClearsTheScrollingRowsOnly) {
  screen.switch_key_label_line();
  screen.print_line("text");
  screen.set_pixel(3, 50, 2);
  screen.state.pen_x = 7;
  const std::string row25 = row_text(25);
  at(10, 10);
  screen.put_char(12);
  EXPECT_TRUE(rows_blank(0, 191));
  EXPECT_EQ(row_trimmed(1), "");
  EXPECT_EQ(row_text(25), row25);
  EXPECT_TRUE(cell_is(25, 1, '1', 15));
  EXPECT_EQ(screen.state.pen_x, 7);
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

// These codes have no control meaning here, not even 8, which draws its glyph and moves right
// instead of stepping back. The code itself is what the text grid stores.
TEST_F(ScreenTest, OtherCodesBelow32AreDrawnAsGlyphs) {
  for (const std::uint8_t c : std::initializer_list<std::uint8_t>{0, 1, 6, 8, 14, 27}) {
    SCOPED_TRACE(int(c));
    at(2, 5);
    screen.put_char(c);
    EXPECT_EQ(cursor(), std::make_pair(2, 6));
    EXPECT_EQ(screen.state.picture.text[1][4], c);
    EXPECT_TRUE(cell_is(2, 5, c, 15));
  }
}

TEST_F(ScreenTest, CharacterReplacesItsWholeCell) {
  for (int y = 16; y < 24; ++y)
    for (int x = 0; x < 24; ++x) screen.set_pixel(x, y, 3);  // a thick line through row 3
  screen.set_color({14});
  at(3, 2);
  const auto revision = screen.state.picture.revision;
  screen.put_char('A');
  EXPECT_TRUE(cell_is(3, 2, 'A', 14));
  EXPECT_GT(screen.state.picture.revision, revision);
  // The written cell covers x = 8 to 15, so 7 and 16 are the nearest pixels on either side of it.
  EXPECT_EQ(screen.pixel(7, 16), 3);  // the neighbours keep the line
  EXPECT_EQ(screen.pixel(16, 23), 3);
}

TEST_F(ScreenTest, XorGlyphTwiceRestoresTheCell) {
  screen.put_char('A');
  // Gives the cell pixels of 9 besides the glyph's 15 and the background's 0, so the XOR is tried
  // on mixed content. With foreground 6 a 9 becomes 15 and a 15 becomes 9; a second XOR turns each
  // back.
  for (int x = 0; x < 8; ++x) screen.set_pixel(x, 3, 9);
  screen.set_color({6});
  at(1, 1);
  const auto before = screen.state.picture.pixels;

  screen.xor_glyph(0xDB);
  const Glyph& g = glyph(0xDB);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool set = g[static_cast<std::size_t>(y)] & (0x80 >> x);
      const std::uint8_t old = before[static_cast<std::size_t>(y * kScreenWidth + x)];
      EXPECT_EQ(screen.pixel(x, y), set ? (old ^ 6) : old) << x << "," << y;
    }
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  // xor_glyph works on the pixels alone: the text grid still holds the A, and the cursor has not
  // moved.
  EXPECT_EQ(screen.state.picture.text[0][0], 'A');

  screen.xor_glyph(0xDB);
  EXPECT_EQ(screen.state.picture.pixels, before);
}

// ---- Key label line -----------------------------------------------------------------------------

TEST_F(ScreenTest, KeyLabelLineShowsTheKeyNumbersInTheForeground) {
  // Ten fields of 8 characters fill the 80 columns exactly. Key k starts in column (k - 1) x 8 +
  // 1, so the two digits of key 10 stand in columns 73 and 74.
  std::string labels;
  for (int k = 1; k <= 10; ++k) {
    std::string field = std::to_string(k);
    labels += field + std::string(8 - field.size(), ' ');
  }
  screen.set_color({1});
  // A position away from home, to show that drawing the labels puts the cursor back where it was.
  at(7, 12);
  screen.switch_key_label_line();
  EXPECT_TRUE(screen.state.key_label_line);
  EXPECT_EQ(row_text(25), labels);
  EXPECT_TRUE(cell_is(25, 1, '1', 1));
  EXPECT_TRUE(cell_is(25, 73, '1', 1));
  EXPECT_TRUE(cell_is(25, 74, '0', 1));
  EXPECT_EQ(cursor(), std::make_pair(7, 12));

  screen.set_color({4});
  screen.clear_screen();  // redrawn in the new foreground
  EXPECT_EQ(row_text(25), labels);
  EXPECT_TRUE(cell_is(25, 9, '2', 4));

  screen.switch_key_label_line();
  EXPECT_FALSE(screen.state.key_label_line);
  EXPECT_TRUE(rows_blank(192, 199));
  EXPECT_EQ(row_trimmed(25), "");
  // Once switched off, the labels must not come back with a clear, which does redraw them while
  // they are on.
  screen.clear_screen();
  EXPECT_TRUE(rows_blank(192, 199));
}

// ---- Bell ---------------------------------------------------------------------------------------

TEST_F(ScreenTest, BeepWaitsForTheMusicToEnd) {
  // The music counts as playing until the machine's time reaches 5. The machine records the time
  // of each bell, so a first entry of 5 means that the bell waited exactly that long.
  screen.set_music_playing([&] { return machine.now < 5; });
  machine.start_player_clock();
  screen.beep();
  ASSERT_EQ(machine.bells.size(), 1u);
  EXPECT_EQ(machine.bells[0], 5u);
  ASSERT_EQ(machine.waits.size(), 1u);
  EXPECT_EQ(machine.waits[0].what, WaitFor::Music);

  screen.put_char(7);  // the music has ended: at once, with no wait
  ASSERT_EQ(machine.bells.size(), 2u);
  EXPECT_EQ(machine.bells[1], 5u);
  EXPECT_EQ(machine.waits.size(), 1u);
}

TEST(ScreenBellTest, BeepWithoutAPlayerSoundsAtOnce) {
  TestMachine machine;
  Screen screen(machine);
  screen.set_screen_mode(8);
  screen.beep();
  EXPECT_EQ(machine.bells.size(), 1u);
  EXPECT_TRUE(machine.waits.empty());
}

// ---- Printer copy -------------------------------------------------------------------------------

TEST_F(ScreenTest, PrinterCopyGetsEveryCharacterOfTextOutput) {
  // Printed while the copy is still off, so it must be missing from the paper.
  screen.print_line("off");
  frame.copy = true;
  screen.print_line("ab\x86");
  screen.put_char('c');
  screen.put_char(10);
  screen.print_line(letters(82));  // the wrap on the screen is no line end on paper
  // Console text is not copied to the printer, so "Break" does not appear in the expected output
  // either.
  screen.console_text("Break\r\n");
  // The byte 0x86 goes out unchanged, and a line end is both codes on paper, even where put_char
  // was given a lone 10.
  EXPECT_EQ(machine.printed, "ab\x86\r\nc\r\n" + letters(82) + "\r\n");
}

// The printer's own error code has to reach the caller of put_char, not a general one.
TEST_F(ScreenTest, PrinterFailureIsThrownAsItsError) {
  frame.copy = true;
  machine.printer_error = err::kOutOfPaper;
  try {
    screen.put_char('x');
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::kOutOfPaper);
  }
}

// ---- Plain console output -----------------------------------------------------------------------

TEST_F(ScreenTest, ConsoleOutputDrawsInTheConsoleColourAndEchoes) {
  // With music that never ends, a bell that waited for it would not return.
  screen.set_music_playing([] { return true; });  // the console bell never waits for music
  at(3, 5);
  // The two codes act separately here: 13 goes to column 1 and 10 moves down, so C lands at (4,1)
  // and the cursor ends at (4,2).
  screen.console_text("AB\r\nC\a");
  EXPECT_EQ(machine.console, "AB\r\nC\a");
  EXPECT_EQ(row_trimmed(3), "    AB");
  EXPECT_EQ(row_trimmed(4), "C");
  EXPECT_TRUE(cell_is(3, 5, 'A', Screen::kConsoleColour));
  EXPECT_EQ(cursor(), std::make_pair(4, 2));
  EXPECT_EQ(machine.bells.size(), 1u);
  EXPECT_TRUE(machine.waits.empty());
}

// Unlike put_char(10), which also returns to column 1, the console's line feed moves straight
// down. On rows 24 and 25 it scrolls and ends on row 24 in the same column.
TEST_F(ScreenTest, ConsoleLineFeedKeepsTheColumnAndScrollsFromTheBottom) {
  screen.print_line("top");
  at(10, 6);
  screen.console_char(10);
  EXPECT_EQ(cursor(), std::make_pair(11, 6));

  at(24, 6);
  screen.console_char(10);
  EXPECT_EQ(cursor(), std::make_pair(24, 6));
  EXPECT_EQ(row_trimmed(1), "");  // "top" scrolled away

  // Written on row 24 from column 6, the x is moved to row 23 by its own line end and to row 22 by
  // the line feed below.
  screen.print_line("x");
  at(25, 3);
  screen.console_char(10);
  EXPECT_EQ(cursor(), std::make_pair(24, 3));
  EXPECT_EQ(row_trimmed(22), "     x");
}

// a and b fill columns 79 and 80, and c starts row 3. The console wraps like other text but does
// not first move a text that is too long for the row.
TEST_F(ScreenTest, ConsoleOutputWrapsAfterColumn80) {
  at(2, 79);
  screen.console_text("abc");
  EXPECT_EQ(row_trimmed(2), std::string(78, ' ') + "ab");
  EXPECT_EQ(row_trimmed(3), "c");
  EXPECT_EQ(cursor(), std::make_pair(3, 2));
}

}  // namespace
}  // namespace dim
