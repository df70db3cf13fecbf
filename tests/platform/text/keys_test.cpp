// The keys a terminal and a pipe send, decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/live/terminal_keys.h"
#include "platform/text/pipe_keys.h"

namespace dim {
namespace {

KeyStroke ch(std::uint8_t c, Modifiers m = {}) { return make_stroke(Key::Char, c, m); }
KeyStroke key(Key k, Modifiers m = {}) { return make_stroke(k, 0, m); }

struct Case {
  const char* bytes;
  std::vector<KeyStroke> keys;
};

// clang-format off
TEST(TerminalKeys, SequencesAndBytes) {
  const Modifiers ctrl{.ctrl = true}, alt{.alt = true}, shift{.shift = true};
  const Case cases[] = {
      {"1\r", {ch('1'), key(Key::Enter)}},
      {"\x7f\x08\t", {key(Key::Backspace), key(Key::Backspace), key(Key::Tab)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {key(Key::Up), key(Key::Down), key(Key::Right), key(Key::Left)}},
      {"\x1bOA\x1bOD", {key(Key::Up), key(Key::Left)}},  // application cursor keys
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", {key(Key::Home), key(Key::End), key(Key::Home),
                                             key(Key::End), key(Key::Home)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key(Key::Ins), key(Key::Del), key(Key::PgUp), key(Key::PgDn)}},
      {"\x1bOP\x1b[15~\x1b[21~\x1b[[A", {key(Key::F1), key(Key::F5), key(Key::F10), key(Key::F1)}},
      {"\x1b[1;5D\x1b[1;5C\x1b[1;2A", {key(Key::Left, ctrl), key(Key::Right, ctrl), key(Key::Up, shift)}},
      {"\x1b[4;5~\x1b[3;3~", {key(Key::End, ctrl), key(Key::Del, alt)}},
      {"\x1b[Z", {key(Key::Tab, shift)}},
      {"\x05\x0b\x0e\x14\n", {ch('e', ctrl), ch('k', ctrl), ch('n', ctrl), ch('t', ctrl), ch('j', ctrl)}},
      {"\x1c\x1d", {ch('\\', ctrl), ch(']', ctrl)}},
      {"\x1b" "a\x1b" "B", {ch('a', alt), ch('b', alt)}},
      {"\x13\x10", {key(Key::Pause), key(Key::PrintScreen, ctrl)}},
      {"\xc3\xa5\xc3\xa4\xc3\xb6\xc3\x85", {ch(0x86), ch(0x84), ch(0x94), ch(0x8F)}},
      {"\xe2\x82\xac" "x", {ch('x')}},  // the euro sign is not in code page 437: nothing
      {"\x1b[99~\x1b[1;5X" "1", {ch('1')}},  // unknown sequences are dropped whole
  };
  for (const Case& c : cases) {
    TerminalKeyDecoder d;
    EXPECT_EQ(d.feed(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    EXPECT_FALSE(d.pending()) << testing::PrintToString(std::string(c.bytes));
  }
  // The codes the editor sees.
  EXPECT_EQ(ch('e', ctrl).code, 5);
  EXPECT_EQ(key(Key::Left, ctrl).code, 0);
}
// clang-format on

TEST(TerminalKeys, SequenceCutOffWaitsAndLoneEscIsEsc) {
  TerminalKeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b[1;").empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.feed("5D"), std::vector<KeyStroke>{key(Key::Left, {.ctrl = true})});
  EXPECT_TRUE(d.feed("\xc3").empty());
  EXPECT_EQ(d.feed("\xa5"), std::vector<KeyStroke>{ch(0x86)});
  // Esc alone is told from a sequence only when nothing follows it.
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_EQ(d.flush(), std::vector<KeyStroke>{key(Key::Esc)});
  EXPECT_FALSE(d.pending());
  EXPECT_TRUE(d.feed("\x1b[").empty());
  EXPECT_TRUE(d.flush().empty());  // an unfinished sequence types nothing
}

TEST(PipeKeys, CharactersLinesAndNames) {
  const Case cases[] = {
      {"1\n", {ch('1'), key(Key::Enter)}},
      {"1\r\n2\r", {ch('1'), key(Key::Enter), ch('2'), key(Key::Enter)}},  // CR LF is one Enter
      {" x", {ch(' '), ch('x')}},
      {"{Esc}{Left}{Ctrl+Break}", {key(Key::Esc), key(Key::Left), key(Key::Break, {.ctrl = true})}},
      {"{Ctrl+Left}{F1}", {key(Key::Left, {.ctrl = true}), key(Key::F1)}},
      {"{nonsense}",
       {ch('{'), ch('n'), ch('o'), ch('n'), ch('s'), ch('e'), ch('n'), ch('s'), ch('e'), ch('}')}},
      {"\xc3\xb6\x7f", {ch(0x94), key(Key::Backspace)}},
      {"{Wait 1}1", {ch('1')}},
  };
  for (const Case& c : cases) {
    PipeKeyDecoder d;
    auto keys = d.feed(c.bytes);
    const auto rest = d.finish();
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

// A byte that cannot begin or go on with a character is dropped at once: what follows it is
// typed without waiting for more input.
TEST(PipeKeys, ABadByteHoldsNothingBack) {
  const Case cases[] = {
      {"\xe4\n", {key(Key::Enter)}},            // Latin-1 ä
      {"1\xc3\n", {ch('1'), key(Key::Enter)}},  // a lead byte, a line end after it
      {"\xe2\x94x", {ch('x')}},                 // a sequence cut short
      {"\xf0\x9f\x98\n", {key(Key::Enter)}},
      {"\x80\xbf\xc0\xc1\xf5\xff\n", {key(Key::Enter)}},  // no character begins with these
      {"\xe0\x80\n", {key(Key::Enter)}},                  // overlong: E0 needs A0 or more next
      {"\xed\xa0\n", {key(Key::Enter)}},                  // a surrogate
      {"\xf4\x90\n", {key(Key::Enter)}},                  // past U+10FFFF
      {"\xc3\xa4\xe4\xc3\xb6", {ch(0x84), ch(0x94)}},
  };
  for (const Case& c : cases) {
    PipeKeyDecoder d;
    EXPECT_EQ(d.feed(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    EXPECT_TRUE(d.finish().empty()) << testing::PrintToString(std::string(c.bytes));
  }
  // A valid sequence cut off by the end of a read still waits for its rest.
  PipeKeyDecoder d;
  EXPECT_TRUE(d.feed("\xe2\x96").empty());
  EXPECT_EQ(d.feed("\x88\n"), (std::vector<KeyStroke>{ch(0xDB), key(Key::Enter)}));
}

TEST(PipeKeys, NameCutOffWaitsForItsBrace) {
  PipeKeyDecoder d;
  EXPECT_TRUE(d.feed("{En").empty());
  EXPECT_EQ(d.feed("ter}"), std::vector<KeyStroke>{key(Key::Enter)});
  EXPECT_TRUE(d.feed("{").empty());
  EXPECT_EQ(d.finish(), std::vector<KeyStroke>{ch('{')});  // the input ended: a brace
}

}  // namespace
}  // namespace dim
