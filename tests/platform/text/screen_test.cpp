// The screen as text: the transcript of the lines form, the cells and colours of the terminal
// form, and what the terminal is sent when the screen changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/screen.h"
#include "machine/errors.h"
#include "platform/text/ansi_screen.h"
#include "platform/text/terminal_form.h"
#include "platform/transcript/text_cells.h"
#include "platform/transcript/transcript.h"
#include "support/test_machine.h"

namespace dim {
namespace {

class TextScreenTest : public testing::Test {
 protected:
  TextScreenTest() { screen.set_screen_mode(8); }
  const Picture& picture() const { return screen.state.picture; }
  void type(std::string_view cp437) {
    for (char c : cp437) screen.put_char(static_cast<std::uint8_t>(c));
  }

  test::TestMachine machine;
  Screen screen{machine};
  Transcript transcript;
};

TEST_F(TextScreenTest, RowsAreWrittenOnceWhenCompleteAndThePromptAsTyped) {
  std::string out;
  screen.print_line("du befinner dig i k\x94ket   ");
  screen.print_line("");
  out += transcript.update(picture(), false);
  type("? ");
  out += transcript.update(picture(), false);  // not waiting: the row is not complete yet
  EXPECT_EQ(out, "du befinner dig i köket\n\n");
  out += transcript.update(picture(), true);
  out += transcript.update(picture(), true);  // nothing new: nothing written
  type("1");
  out += transcript.update(picture(), true);
  screen.put_char(13);
  out += transcript.update(picture(), false);
  EXPECT_EQ(out, "du befinner dig i köket\n\n? 1\n");
  // Said: the row, the prompt when the wait began, the entry when it was accepted.
  EXPECT_EQ(transcript.take_speech().say,
            (std::vector<std::string>{"du befinner dig i köket", "?", "1"}));
  out.clear();

  // A new screen: one blank line before its first row; a second clear adds none.
  screen.clear_screen();
  out += transcript.update(picture(), false);
  screen.clear_screen();
  out += transcript.update(picture(), false);
  screen.print_line("1. upp");
  type("? ");
  out += transcript.update(picture(), true);
  screen.put_char(13);  // Enter on an empty entry
  out += transcript.finish(picture());
  EXPECT_EQ(out, "\n1. upp\n? \n");
}

TEST_F(TextScreenTest, ScrolledAndWrappedRowsAreWrittenInOrder) {
  std::string out;
  for (int i = 1; i <= 30; ++i) {
    screen.print_line("rad " + std::to_string(i));
    out += transcript.update(picture(), false);
  }
  // 132 characters on row 24: two rows scroll in one step.
  screen.print_line(std::string(80, 'a') + std::string(52, 'b'));
  out += transcript.update(picture(), false);
  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += "rad " + std::to_string(i) + "\n";
  expected += std::string(80, 'a') + std::string(52, 'b') + "\n";  // one line, as it was written
  EXPECT_EQ(out, expected);
}

// A row the screen broke at its last column is one line with the next, written and said so,
// the blank at the break kept; a row that only ends at the last column stays a line of its own.
TEST_F(TextScreenTest, RowsTheScreenBrokeAreOneLine) {
  std::string out;
  const std::string first = std::string(74, '.') + " detta s";  // 82: "pel" breaks off
  screen.print_line(first + "pel s\x86");
  screen.print_line(std::string(79, '-') + " men vem vet");  // the break at a blank
  screen.print_line(std::string(80, '='));                   // fills the row, goes on nowhere
  screen.print_line("slut");
  type(std::string(78, ' ') + "ok? ");  // a prompt the screen broke
  out += transcript.update(picture(), true);
  EXPECT_EQ(out, first + "pel så\n" + std::string(79, '-') + " men vem vet\n" +
                     std::string(80, '=') + "\nslut\n" + std::string(78, ' ') + "ok? ");
  EXPECT_EQ(transcript.take_speech().say,
            (std::vector<std::string>{first + "pel så", std::string(79, '-') + " men vem vet",
                                      std::string(80, '='), "slut", "ok?"}));
}

// A wait for any key is a line of its own after what the screen shows, said too; the prompt
// row it leaves open is written on after it, not again.
TEST_F(TextScreenTest, AKeyWaitIsMarkedOnALineOfItsOwn) {
  std::string out;
  screen.print_line(" tryck space");
  out += transcript.update(picture(), true);
  out += transcript.key_wait();
  type("mer");
  out += transcript.update(picture(), true);
  out += transcript.key_wait();
  type(" text");
  screen.put_char(13);
  out += transcript.finish(picture());
  EXPECT_EQ(out, " tryck space\n[tryck en tangent]\nmer\n[tryck en tangent]\n text\n");
  EXPECT_EQ(transcript.take_speech().say,
            (std::vector<std::string>{"tryck space", "tryck en tangent", "mer", "tryck en tangent",
                                      "text"}));
}

TEST_F(TextScreenTest, AnEditedEntryIsWrittenAgainWhole) {
  std::string out;
  type("? 12");
  out += transcript.update(picture(), true);
  screen.move_cursor(1, 4);
  type("3");  // over the 2 that was already written
  out += transcript.update(picture(), true);
  screen.put_char(13);
  out += transcript.update(picture(), false);
  EXPECT_EQ(out, "? 12\n? 13\n");
}

TEST_F(TextScreenTest, ADrawingIsOneLineWithItsCaptionAndFormFeedsSeparate) {
  Transcript ff(true);
  std::string out;
  screen.print_line("tryck space");
  out += ff.update(picture(), true);
  screen.clear_screen();
  for (int x = 100; x < 300; ++x) screen.set_pixel(x, 60, 1);
  screen.describe_drawing("en nyckel");
  out += ff.update(picture(), true);
  out += ff.update(picture(), true);
  screen.clear_screen();
  screen.print_line("GRATTIS");
  out += ff.finish(picture());
  EXPECT_EQ(out, "tryck space\n\f\n[en bild: en nyckel]\n\f\nGRATTIS\n");
  const Transcript::Speech said = ff.take_speech();
  EXPECT_TRUE(said.new_screen);
  EXPECT_EQ(said.say, std::vector<std::string>{"GRATTIS"});  // what was said before is stale
}

TEST_F(TextScreenTest, CellsShowTheirTextInItsColourAndDrawingsAsBraille) {
  screen.set_color({1});
  screen.print_line("A");
  screen.set_color({4});
  screen.print_line("B");
  screen.set_color({15});
  screen.print_line("C");
  EXPECT_EQ(text_cell(picture(), 0, 0), (TextCell{U'A', 4}));   // blue is ANSI blue
  EXPECT_EQ(text_cell(picture(), 1, 0), (TextCell{U'B', 1}));   // red is ANSI red
  EXPECT_EQ(text_cell(picture(), 2, 0), (TextCell{U'C', 15}));  // bright white
  EXPECT_EQ(text_cell(picture(), 3, 0), TextCell{});
  EXPECT_EQ(ansi_colour({0xAA, 0x55, 0x00}), 3);   // brown: dark yellow
  EXPECT_EQ(ansi_colour({0x55, 0x55, 0x55}), 8);   // dark grey
  EXPECT_EQ(ansi_colour({0x55, 0xFF, 0xFF}), 14);  // light cyan

  // A line along the top of a cell and down its left side: dots 1, 2, 3, 7 and 4.
  for (int x = 8; x < 16; ++x) screen.set_pixel(x, 80, 1);
  for (int y = 80; y < 88; ++y) screen.set_pixel(8, y, 1);
  EXPECT_EQ(text_cell(picture(), 10, 1),
            (TextCell{char32_t{0x2800 + 0x01 + 0x02 + 0x04 + 0x40 + 0x08}, 4}));
  EXPECT_TRUE(has_drawing(picture()));
  EXPECT_EQ(text_cell(picture(), 10, 1, true), TextCell{});  // under the editor's cursor
}

TEST_F(TextScreenTest, TheTerminalIsSentOnlyWhatChanged) {
  AnsiScreen ansi;
  screen.set_color({1});
  screen.print_line("Hej");
  const std::string first = ansi.update(picture(), AnsiScreen::Cursor::Hidden);
  EXPECT_NE(first.find("\x1b[0;40;34mHej"), std::string::npos);
  EXPECT_EQ(ansi.update(picture(), AnsiScreen::Cursor::Hidden), "");
  screen.move_cursor(1, 2);
  type("a");
  // One cell, then the cursor where the program's cursor is, shown as a block.
  EXPECT_EQ(ansi.update(picture(), AnsiScreen::Cursor::Block),
            "\x1b[1;2H\x1b[0;40;34ma\x1b[1;3H\x1b[2 q\x1b[?25h");
  EXPECT_EQ(ansi.update(picture(), AnsiScreen::Cursor::Block), "");
  EXPECT_EQ(ansi.update(picture(), AnsiScreen::Cursor::Hidden), "\x1b[?25l");
}

TEST_F(TextScreenTest, A24RowTerminalIsSentTheFirst24Rows) {
  AnsiScreen ansi;
  EXPECT_FALSE(row_shows_anything(picture(), kTextRows - 1));
  screen.switch_key_label_line();
  EXPECT_TRUE(row_shows_anything(picture(), kTextRows - 1));
  EXPECT_EQ(ansi.update(picture(), AnsiScreen::Cursor::Hidden, kTextRows - 1).find("\x1b[25;"),
            std::string::npos);
  EXPECT_NE(ansi.update(picture(), AnsiScreen::Cursor::Hidden).find("\x1b[25;"), std::string::npos);
  screen.switch_key_label_line();
  EXPECT_FALSE(row_shows_anything(picture(), kTextRows - 1));
}

// Each character set the locale can have: its own bytes where it has the character, a plain
// stand-in where it has not.
TEST(TerminalForm, TextInTheLocalesCharacterSet) {
  struct Case {
    os::CharacterSet set;
    std::u32string text;
    std::string bytes;
  };
  const Case cases[] = {
      {os::CharacterSet::Utf8, U"möjligt ⠿", "m\xc3\xb6jligt \xe2\xa0\xbf"},
      {os::CharacterSet::Latin1, U"möjligt ÅÄÖ ¤", "m\xf6jligt \xc5\xc4\xd6 \xa4"},
      {os::CharacterSet::Latin9, U"ö ¤", "\xf6 ?"},  // Latin-9 has the euro sign there
      {os::CharacterSet::Ascii, U"möjligt ÅÄÖ éü", "mojligt AAO eu"},
      // Braille by its dots: none, few, some, most.
      {os::CharacterSet::Ascii, U"\u2800\u2801\u2807\u28ff", " .:#"},
      {os::CharacterSet::Ascii, U"─│┌═║░█", "-|+=|##"},
      {os::CharacterSet::Latin1, U"⠿─☺", "#-?"},
  };
  for (const Case& c : cases) {
    const TerminalForm form = TerminalForm::ansi(TextInk::Colours, true, c.set);
    std::string out;
    for (char32_t ch : c.text) form.append(out, ch);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(TerminalForm, InksOfTheMonitorsAndWithoutColour) {
  const TerminalForm colours = TerminalForm::ansi();
  EXPECT_EQ(colours.ink[1], "\x1b[0;40;31m");
  EXPECT_EQ(colours.ink[12], "\x1b[0;40;94m");
  const TerminalForm green = TerminalForm::ansi(TextInk::Green);
  for (const std::string& ink : green.ink) EXPECT_EQ(ink, "\x1b[0;40;92m");
  const TerminalForm none = TerminalForm::ansi(TextInk::Colours, false);
  for (const std::string& ink : none.ink) EXPECT_EQ(ink, "");
  EXPECT_EQ(none.clear.find("\x1b[0;40"), std::string::npos);
}

// The strings come from the terminal's terminfo entry, as TERM names it.
TEST(TerminalForm, FromTerminfo) {
  const char* saved = std::getenv("TERM");
  const std::string was = saved ? saved : "";
  const auto form_for = [](const char* term) {
    setenv("TERM", term, 1);
    return terminal_form(TextInk::Colours);
  };
  const TerminalForm xterm = form_for("xterm-256color");
  const TerminalForm console = form_for("linux");
  const TerminalForm dumb = form_for("dumb");
  const TerminalForm unknown = form_for("no-such-terminal-here");
  if (saved) setenv("TERM", was.c_str(), 1);
  else unsetenv("TERM");

  EXPECT_NE(xterm.enter.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(xterm.move(0, 0), "\x1b[1;1H");
  EXPECT_EQ(xterm.block_cursor, "\x1b[2 q");
  // The console: no alternate screen, no cursor shapes, eight colours with bold for the bright.
  EXPECT_EQ(console.enter.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(console.block_cursor, "");
  EXPECT_NE(console.ink[12].find("\x1b[1m"), std::string::npos);
  EXPECT_NE(console.ink[12].find("\x1b[34m"), std::string::npos);
  EXPECT_FALSE(dumb.can_move);
  EXPECT_EQ(unknown.enter, TerminalForm::ansi(TextInk::Colours, true, unknown.charset).enter);
}

}  // namespace
}  // namespace dim
