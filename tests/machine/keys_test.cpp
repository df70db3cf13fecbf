// Keys as the keyboard gives them, and the type-ahead buffer that keeps them.
#include "machine/keys.h"

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/type_ahead.h"
#include "support/test_machine.h"

// clang-format off
namespace dim {
namespace {

// Follows a key from the keyboard to the program: make_stroke() works out its codes, is_storable()
// decides whether it may be kept, and TypeAhead holds it until it is read. The machine joins these
// steps in deliver(), where the hook sees the stroke before it can enter the buffer. A code of 0
// marks a key that gives no character, such as an arrow.
TEST(MakeStroke, TheCharacterCodeOfEachKeyAndItsModifiers) {
  const Modifiers none, shift{true, false, false}, ctrl{false, true, false}, alt{false, false, true};
  struct Case {
    Key key;
    std::uint8_t typed;
    Modifiers mods;
    std::uint8_t base, code;
  };
  // The Ctrl codes equal the low five bits of the character: c is 0x63 and gives 3, Z is 0x5A and
  // gives 26, [ is 0x5B and gives 27. The digit 2 is outside that range and gives 0.
  const Case cases[] = {
      {Key::Char, 'a', none, 'a', 'a'},
      {Key::Char, 'A', shift, 'a', 'A'},  // the layout shifted it; the base stays lower case
      {Key::Char, 0x86, none, 0x86, 0x86},  // å
      {Key::Char, 'c', ctrl, 'c', 3},
      {Key::Char, 'Z', ctrl, 'z', 26},
      {Key::Char, '[', ctrl, '[', 27},
      {Key::Char, '2', ctrl, '2', 0},  // Ctrl+2 is an extended key
      {Key::Char, 'a', alt, 'a', 0},
      {Key::Enter, 0, none, 0, 13},
      {Key::Enter, 0, ctrl, 0, 10},
      {Key::Backspace, 0, none, 0, 8},
      {Key::Backspace, 0, ctrl, 0, 127},
      {Key::Tab, 0, none, 0, 9},
      {Key::Tab, 0, shift, 0, 0},
      {Key::Esc, 0, none, 0, 27},
      {Key::Left, 0, none, 0, 0},
      {Key::F1, 0, none, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyStroke k = make_stroke(c.key, c.typed, c.mods);
    // The braces turn the byte into a number, which would otherwise be printed as a character.
    EXPECT_EQ(k.base, c.base) << static_cast<int>(c.key) << " " << int{c.typed};
    EXPECT_EQ(k.code, c.code) << static_cast<int>(c.key) << " " << int{c.typed};
    EXPECT_TRUE(k.down);
  }
  EXPECT_FALSE(make_stroke(Key::Char, 'a', none, false).down);
}
// clang-format on

TEST(IsStorable, OnlyKeysGoingDownThatGiveACharacterOrAnEditingKey) {
  const Modifiers none, ctrl{false, true, false};
  for (Key k : {Key::Shift, Key::Ctrl, Key::Alt, Key::CapsLock, Key::NumLock, Key::ScrollLock,
                Key::Pause, Key::Break, Key::PrintScreen})
    EXPECT_FALSE(is_storable(make_stroke(k, 0, none))) << static_cast<int>(k);
  // Left and F10 are stored although they give no character, so a code of 0 alone must not rule a
  // key out.
  for (Key k : {Key::Enter, Key::Left, Key::Ins, Key::Del, Key::F10})
    EXPECT_TRUE(is_storable(make_stroke(k, 0, none))) << static_cast<int>(k);
  // The same key without Ctrl is refused above; the modifier makes the difference.
  EXPECT_TRUE(is_storable(make_stroke(Key::PrintScreen, 0, ctrl)));
  EXPECT_FALSE(is_storable(make_stroke(Key::Char, 'a', none, false)));
}

TEST(TypeAhead, KeepsSixteenKeysInOrderAndWrapsAround) {
  TypeAhead buffer;
  // A round passes 21 keys through sixteen places: 16 go in, 5 come out, 5 more go in, and the
  // remaining 11 come out before those 5. Later keys must therefore take places that earlier ones
  // have left.
  for (int round = 0; round < 3; ++round) {  // the ring wraps around its end
    for (std::uint8_t i = 0; i < TypeAhead::kCapacity; ++i)
      ASSERT_TRUE(buffer.push(make_stroke(Key::Char, static_cast<std::uint8_t>('a' + i), {})));
    // The refused key must not overwrite a stored one, which the reads below confirm by finding
    // the old keys in order.
    EXPECT_FALSE(buffer.push(make_stroke(Key::Char, 'z', {}))) << "the seventeenth is dropped";
    EXPECT_EQ(buffer.size(), 16u);
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(buffer.pop()->code, 'a' + i);
    for (std::uint8_t i = 0; i < 5; ++i)
      ASSERT_TRUE(buffer.push(make_stroke(Key::Char, static_cast<std::uint8_t>('A' + i), {})));
    for (std::uint8_t i = 5; i < 16; ++i) EXPECT_EQ(buffer.pop()->code, 'a' + i);
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(buffer.pop()->code, 'A' + i);
    EXPECT_FALSE(buffer.pop());
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(Machine, AFullBufferDropsTheKeyWithTheBell) {
  test::TestMachine m;
  for (int i = 0; i < 17; ++i) m.deliver(make_stroke(Key::Char, '1', {}));
  EXPECT_EQ(m.bells.size(), 1u);
  int read = 0;
  while (m.read_key()) ++read;
  EXPECT_EQ(read, 16);
  // The hook sees every key, stored or not, going down and up.
  int seen = 0;
  m.set_keyboard_hook([&seen](const KeyStroke&) {
    ++seen;
    // Returning false keeps the stroke out of the buffer, which is why no key is waiting at the
    // end.
    return false;
  });
  m.deliver(make_stroke(Key::Char, '1', {}));
  m.deliver(make_stroke(Key::Char, '1', {}, false));
  EXPECT_EQ(seen, 2);
  EXPECT_FALSE(m.key_waiting());
}

}  // namespace
}  // namespace dim
