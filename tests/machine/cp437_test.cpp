#include "machine/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dim {
namespace {

std::string byte(unsigned c) { return std::string(1, static_cast<char>(c)); }

TEST(Cp437, EveryCodeRoundTripsThroughUtf8) {
  std::string all;
  for (unsigned c = 1; c < 256; ++c) {
    const std::string utf8 = utf8_from_cp437(byte(c));
    EXPECT_EQ(cp437_from_utf8(utf8), byte(c)) << "code " << c << " as " << utf8;
    ASSERT_TRUE(cp437_of(unicode_of(static_cast<std::uint8_t>(c))).has_value()) << "code " << c;
    EXPECT_EQ(*cp437_of(unicode_of(static_cast<std::uint8_t>(c))), c) << "code " << c;
    all += byte(c);
  }
  EXPECT_EQ(cp437_from_utf8(utf8_from_cp437(all)), all);
  // Code 0 draws nothing and reads as a blank; a blank comes back as a blank.
  EXPECT_EQ(utf8_from_cp437(byte(0)), " ");
  EXPECT_EQ(unicode_of(0), U' ');
}

// clang-format off
TEST(Cp437, SwedishLettersAndTheirCodes) {
  struct Case {
    unsigned code;
    const char* utf8;
  };
  const Case cases[] = {{0x86, "å"}, {0x84, "ä"}, {0x94, "ö"}, {0x8F, "Å"},
                        {0x8E, "Ä"}, {0x99, "Ö"}, {0x82, "é"}};
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_from_cp437(byte(c.code)), c.utf8);
    EXPECT_EQ(cp437_from_utf8(c.utf8), byte(c.code)) << c.utf8;
  }
  EXPECT_EQ(cp437_from_utf8("Gå till köket, Åsa!"), "G\x86 till k\x94ket, \x8F" "sa!");
}
// clang-format on

TEST(Cp437, ControlCodesAreSymbolsButTabAndLineEndsStay) {
  EXPECT_EQ(utf8_from_cp437("\r\n\t"), "\r\n\t");
  EXPECT_EQ(utf8_from_cp437("\x01\x07\x0E\x1F\x7F"), "☺•♫▼⌂");
  // On the screen 9, 10 and 13 are glyphs like the others.
  EXPECT_EQ(unicode_of(9), U'○');
  EXPECT_EQ(unicode_of(10), U'◙');
  EXPECT_EQ(unicode_of(13), U'♪');
  // ASCII controls typed or read as such keep their codes.
  EXPECT_EQ(cp437_from_utf8("\x07\x1B\x7F"), "\x07\x1B\x7F");
  EXPECT_EQ(cp437_from_utf8("♪☺"), "\x0D\x01");
}

TEST(Cp437, CharactersTheCodePageLacksBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  const std::vector<Case> cases = {
      {"€", "?"},           {"a中b", "a?b"}, {"😀!", "?!"}, {"\xC2\x80", "?"},  // a C1 control
      {"x\xFFy", "x?y"},                                                       // not UTF-8 at all
      {"\xC3", "?"},         // cut short at the end
      {"\xE2\x94z", "??z"},  // cut short before an ASCII byte
      {"\xC0\xAF", "??"},    // overlong slash
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_from_utf8(c.utf8), c.cp437) << c.utf8;
  // Look-alikes of the Greek letters are read, but the code page's own character is written.
  EXPECT_EQ(cp437_from_utf8("β"), "\xE1");
  EXPECT_EQ(utf8_from_cp437("\xE1"), "ß");
}

TEST(Cp437, NextUtf8DecodesAndStepsOverBadSequences) {
  struct Case {
    std::string s;
    std::optional<char32_t> value;
    std::size_t next;  // position after the call
  };
  const std::vector<Case> cases = {
      {"A", U'A', 1},
      {"\xC3\xA5", U'å', 2},
      {"\xE2\x94\x80", U'─', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\x80", std::nullopt, 1},              // continuation byte first
      {"\xC3", std::nullopt, 1},              // cut short
      {"\xE2\x94", std::nullopt, 1},          // cut short
      {"\xC3\x41", std::nullopt, 1},          // lead byte without its continuation
      {"\xC1\xBF", std::nullopt, 1},          // overlong two-byte form
      {"\xE0\x80\xAF", std::nullopt, 1},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", std::nullopt, 1},  // overlong four-byte form
      {"\xED\xA0\x80", std::nullopt, 1},      // surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 1},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(next_utf8(c.s, pos), c.value) << testing::PrintToString(c.s);
    EXPECT_EQ(pos, c.next) << testing::PrintToString(c.s);
  }
  std::size_t end = 3;
  EXPECT_EQ(next_utf8("abc", end), std::nullopt);
  EXPECT_EQ(end, 3u);
}

TEST(Cp437, AppendUtf8WritesWhatNextUtf8Reads) {
  for (const char32_t c :
       {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string s;
    append_utf8(s, c);
    std::size_t pos = 0;
    EXPECT_EQ(next_utf8(s, pos), c) << static_cast<unsigned>(c);
    EXPECT_EQ(pos, s.size());
  }
  // What is not a character is written as the replacement character.
  std::string s;
  append_utf8(s, 0xD800);
  append_utf8(s, 0x110000);
  EXPECT_EQ(s, "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace dim
