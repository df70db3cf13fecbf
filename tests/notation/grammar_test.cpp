/*
 * Checks how command strings are read: fetching characters, looking a command up, reading its
 * optional number and following a variable reference embedded in the text. A text goes into a
 * CommandCursor, a reader takes what it wants from the front, and the tests then look at what the
 * cursor still yields, so they fix how much was consumed as well as the value. References carry an
 * id handed out by a VariableTable and mean something only together with that table. Failures are
 * compared as error codes.
 */
#include "notation/grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/errors.h"

namespace dim {
namespace {

using namespace std::string_literals;

// Runs `f`, returning the run-time error it raised, or 0.
template <class F>
ErrorCode error_of(F&& f) {
  // Only RuntimeError becomes a code; any other exception passes through and fails the test.
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code;
  }
  return 0;
}

TEST(Cursor, SkipsBlanksAndTabsReadsLowerCaseAsUpperAndStepsBack) {
  CommandCursor cur(" a\t;\xE1 z");
  EXPECT_EQ(cur.next(), 'A');
  EXPECT_EQ(cur.next(), ';');
  EXPECT_EQ(cur.next(), 0xE1);  // only a to z change
  cur.back();
  EXPECT_EQ(cur.next(), 0xE1);
  EXPECT_EQ(cur.next(), 'Z');
  EXPECT_EQ(cur.next(), std::nullopt);
  EXPECT_TRUE(cur.at_end());
}

// References need this: their bytes can equal a blank or a tab, which next() would skip.
TEST(Cursor, RawTakesCharactersAsTheyStand) {
  CommandCursor cur(" a");
  EXPECT_EQ(cur.raw(), ' ');
  EXPECT_EQ(cur.raw(), 'a');
  EXPECT_EQ(cur.raw(), std::nullopt);
}

// clang-format off
TEST(CommandTable, LooksCharactersUpByTheirLowSevenBits) {
  constexpr CommandRow<int> table[] = {{'A', false, 1}, {'<', false, 2}};
  EXPECT_EQ(find_command<int>(table, 'A').operation, 1);
  EXPECT_EQ(find_command<int>(table, 'A' | 0x80).operation, 1);
  EXPECT_EQ(find_command<int>(table, '<' | 0x80).operation, 2);
  // A character without a row raises an error, so callers get no empty result to check for.
  EXPECT_EQ(error_of([&] { find_command<int>(table, 'B'); }), err::kIllegalFunctionCall);
}
// clang-format on

class Numbers : public ::testing::Test {
 protected:
  // Must stay declared before the two ids, whose initializers add to it.
  VariableTable vars;
  std::uint16_t int_id = vars.add(std::int16_t{-300});
  std::uint16_t text_id = vars.add(Cp437Text{"CDE"});

  struct Read {
    ErrorCode error = 0;
    CommandNumber number;
    std::string rest;  // what the cursor reads after the number
  };
  // On an error the number and rest keep their defaults. The rest is read with next(), so it comes
  // back in upper case and without blanks.
  Read read(const std::string& text) {
    Read r;
    CommandCursor cur(text);
    r.error = error_of([&] { r.number = read_command_number(cur, vars); });
    if (r.error) return r;
    while (const auto c = cur.next()) r.rest.push_back(static_cast<char>(*c));
    return r;
  }
};

TEST_F(Numbers, CommandNumbers) {
  const std::string int_ref = variable_reference(int_id, VarType::Integer);
  // A missing number has the value 1 but present false, which tells it from a written 1. Each
  // minus flips the sign, so two cancel out. 99999 - 65536 = 34463, which as a signed 16-bit value
  // is -31073.
  struct Case {
    std::string text;
    bool present;
    std::int16_t value;
    std::string rest;
  } cases[] = {
      {"", false, 1, ""},
      {"a5", false, 1, "A5"},  // a letter is the next command
      {"12B", true, 12, "B"},
      {"1 2\t0", true, 120, ""},
      {"-5", true, -5, ""},
      {"+-+-+3", true, 3, ""},
      {"- 7", true, -7, ""},
      {";A", true, 0, "A"},   // no digits: 0, and the ";" is taken
      {"4;;", true, 4, ";"},  // only one ";"
      {",1", true, 0, ",1"},  // a comma stops the digits and stays
      {"#", true, 0, "#"},
      {"65535", true, -1, ""},      // wraps in 16 bits
      {"99999", true, -31073, ""},  // 99999 mod 65536
      {"1234A", true, 1234, "A"},
      {"=" + int_ref, true, -300, ""},
      {"-=" + int_ref, true, 300, ""},
      {"=" + int_ref + ";", true, -300, ";"},  // nothing after a reference is consumed
  };
  for (const auto& c : cases) {
    const Read r = read(c.text);
    ASSERT_EQ(r.error, 0) << c.text;
    EXPECT_EQ(r.number.present, c.present) << c.text;
    EXPECT_EQ(r.number.value, c.value) << c.text;
    EXPECT_EQ(r.rest, c.rest) << c.text;
  }
}

// The count of digits matters, not the value: "00000," fails too, and so does the ";" that a
// shorter number would take.
TEST_F(Numbers, FifthDigitMustEndTheText) {
  EXPECT_EQ(read("12345").error, 0);
  EXPECT_EQ(read("12345").number.value, 12345);
  EXPECT_EQ(read("12345  ").error, 0);  // blanks are no characters to the cursor
  for (const std::string text : {"12345A", "12345;", "123456", "00000,"})
    EXPECT_EQ(read(text).error, err::kIllegalFunctionCall) << text;
}

TEST_F(Numbers, SignAtTheEndFails) {
  for (const std::string text : {"+", "-", "+ -"})
    EXPECT_EQ(read(text).error, err::kIllegalFunctionCall) << text;
}

TEST_F(Numbers, BadReferences) {
  const std::uint16_t unknown = 77;
  // A type mismatch needs a valid reference that leads to a text. A type code that disagrees with
  // the stored variable is an illegal function call instead.
  struct Case {
    std::string ref;
    ErrorCode error;
  } cases[] = {
      {"=" + variable_reference(text_id, VarType::Text), err::kTypeMismatch},
      {"=" + variable_reference(int_id, VarType::Text),
       err::kIllegalFunctionCall},  // not of that type
      {"=" + variable_reference(unknown, VarType::Integer), err::kIllegalFunctionCall},
      {"=\x02\x00"s, err::kIllegalFunctionCall},  // too short
      {"=\x09\x00\x00"s, err::kIllegalFunctionCall},
      {"= \x00\x00"s, err::kIllegalFunctionCall},  // the blank is the type code
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.ref).error, c.error) << c.ref.size();
  // Identifier 0 exists in the table as an integer, so these fail over the type code alone.
  for (const char type : {'\0', '\1', '\5', '\6', '\7'}) {
    const std::string ref = "="s + type + '\x00' + '\x00';
    EXPECT_EQ(read(ref).error, err::kIllegalFunctionCall) << int(type);
  }
}

TEST(VariableReference, IsTheTypeCodeAndTheIdentifierLowByteFirst) {
  VariableTable vars;
  // Identifiers count up from 0, so the next one is 0x120, written as the bytes 0x20 and 0x01.
  for (int i = 0; i < 0x120; ++i) vars.add(std::int16_t{0});
  const std::uint16_t id = vars.add(std::int16_t{42});  // 0x120: a blank in the high byte
  vars[0x0009] = std::int16_t{9};                       // a tab in the low byte
  EXPECT_EQ(variable_reference(id, VarType::Integer), "\x02\x20\x01"s);
  for (const std::uint16_t ref_id : {id, std::uint16_t{9}}) {
    const Cp437Text ref = variable_reference(ref_id, VarType::Integer);
    CommandCursor cur(ref);
    EXPECT_EQ(number_value(read_variable_reference(cur, vars)), ref_id == id ? 42 : 9);
    EXPECT_TRUE(cur.at_end());
  }
}

// clang-format off
TEST(VariableReference, FloatingValuesRoundToEvenAndCutTo16Bits) {
  // Halves go to the even neighbour, then the low 16 bits are kept: 70000 - 65536 = 4464. The low
  // bits of -65536 are all 0, yet it stays negative as -32768.
  struct Case {
    VarValue v;
    std::int16_t expected;
  } cases[] = {
      {2.5f, 2},         {3.5f, 4},          {-2.5f, -2},        {-0.4f, 0},
      {32767.0, 32767},  {70000.0, 4464},    {-1.0, -1},         {-65536.0, -32768},  // bit 15 set
      {65535.0, -1},     {-70000.0, -4464},  {2147483647.0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(number_value(c.v), c.expected) << c.v.index();
  // Beyond the 32-bit range the value is refused rather than cut; 2147483647 above still passes.
  EXPECT_EQ(error_of([] { number_value(3e9); }), err::kOverflow);
  EXPECT_EQ(error_of([] { number_value(Cp437Text{"1"}); }), err::kTypeMismatch);
  EXPECT_EQ(error_of([] { text_value(std::int16_t{1}); }), err::kTypeMismatch);
  EXPECT_EQ(text_value(Cp437Text{"AB"}), "AB");
}
// clang-format on

}  // namespace
}  // namespace dim
