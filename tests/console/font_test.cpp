#include "console/font.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace dim {
namespace {

std::string hex(unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", code);
  return buf;
}

int pixel_count(const Glyph& g) {
  int n = 0;
  for (const auto row : g) n += static_cast<int>(std::bitset<8>(row).count());
  return n;
}

bool pixel(const Glyph& g, int x, int y) {
  return ((g[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0;
}

TEST(Font, OnlyTheBlankCodesAreBlankAndNoTwoCodesLookAlike) {
  std::map<Glyph, unsigned> first_with;
  for (unsigned c = 0; c < 256; ++c) {
    const Glyph& g = glyph(static_cast<std::uint8_t>(c));
    const bool blank = c == 0x00 || c == 0x20 || c == 0xFF;
    EXPECT_EQ(pixel_count(g) == 0, blank) << "code " << hex(c);
    if (blank) continue;
    const auto [it, fresh] = first_with.emplace(g, c);
    EXPECT_TRUE(fresh) << "codes " << hex(it->second) << " and " << hex(c)
                       << " have the same glyph";
  }
}

TEST(Font, BlocksFillTheirPartOfTheCell) {
  struct Case {
    unsigned code;
    Glyph rows;
  };
  const Case cases[] = {
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // full
      {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},  // lower half
      {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},  // left half
      {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},  // right half
      {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},  // upper half
  };
  for (const Case& c : cases)
    EXPECT_EQ(glyph(static_cast<std::uint8_t>(c.code)), c.rows) << hex(c.code);
  // The shades grow darker from B0 to B2.
  EXPECT_LT(pixel_count(glyph(0xB0)), pixel_count(glyph(0xB1)));
  EXPECT_LT(pixel_count(glyph(0xB1)), pixel_count(glyph(0xB2)));
}

TEST(Font, LettersAndDigitsLeaveTheGapColumnAndOnlyDescendersUseTheBottomRow) {
  const std::string_view descenders = "gjpqy";
  std::string chars;
  for (char c = 'A'; c <= 'Z'; ++c) chars += c;
  for (char c = 'a'; c <= 'z'; ++c) chars += c;
  for (char c = '0'; c <= '9'; ++c) chars += c;
  chars += "\x86\x84\x94\x8F\x8E\x99\x82";  // å ä ö Å Ä Ö é
  for (const char ch : chars) {
    const auto code = static_cast<std::uint8_t>(ch);
    const Glyph& g = glyph(code);
    for (int y = 0; y < 8; ++y)
      EXPECT_FALSE(pixel(g, 7, y)) << "code " << hex(code) << " row " << y;
    const bool descends = descenders.find(ch) != std::string_view::npos;
    EXPECT_EQ(g[7] != 0, descends) << "code " << hex(code);
  }
}

// The lines of a box-drawing character leave the cell up, down, left and right: 0 none, 1 single,
// 2 double. Where a line leaves, it must cross the edge exactly where the line of the neighbour
// enters, or the frames drawn with them break up.
// clang-format off
TEST(Font, BoxDrawingLinesMeetTheirNeighboursAtTheCellEdges) {
  struct Arms {
    int up, down, left, right;
  };
  const std::map<unsigned, Arms> box = {
      {0xB3, {1, 1, 0, 0}}, {0xB4, {1, 1, 1, 0}}, {0xB5, {1, 1, 2, 0}}, {0xB6, {2, 2, 1, 0}},
      {0xB7, {0, 2, 1, 0}}, {0xB8, {0, 1, 2, 0}}, {0xB9, {2, 2, 2, 0}}, {0xBA, {2, 2, 0, 0}},
      {0xBB, {0, 2, 2, 0}}, {0xBC, {2, 0, 2, 0}}, {0xBD, {2, 0, 1, 0}}, {0xBE, {1, 0, 2, 0}},
      {0xBF, {0, 1, 1, 0}}, {0xC0, {1, 0, 0, 1}}, {0xC1, {1, 0, 1, 1}}, {0xC2, {0, 1, 1, 1}},
      {0xC3, {1, 1, 0, 1}}, {0xC4, {0, 0, 1, 1}}, {0xC5, {1, 1, 1, 1}}, {0xC6, {1, 1, 0, 2}},
      {0xC7, {2, 2, 0, 1}}, {0xC8, {2, 0, 0, 2}}, {0xC9, {0, 2, 0, 2}}, {0xCA, {2, 0, 2, 2}},
      {0xCB, {0, 2, 2, 2}}, {0xCC, {2, 2, 0, 2}}, {0xCD, {0, 0, 2, 2}}, {0xCE, {2, 2, 2, 2}},
      {0xCF, {1, 0, 2, 2}}, {0xD0, {2, 0, 1, 1}}, {0xD1, {0, 1, 2, 2}}, {0xD2, {0, 2, 1, 1}},
      {0xD3, {2, 0, 0, 1}}, {0xD4, {1, 0, 0, 2}}, {0xD5, {0, 1, 0, 2}}, {0xD6, {0, 2, 0, 1}},
      {0xD7, {2, 2, 1, 1}}, {0xD8, {1, 1, 2, 2}}, {0xD9, {1, 0, 1, 0}}, {0xDA, {0, 1, 0, 1}},
  };
  ASSERT_EQ(box.size(), 0xDAu - 0xB3u + 1);
  // The pixels a line sets on the edge it crosses: a vertical line on the top or bottom row,
  // a horizontal one on the left or right column.
  const std::uint8_t vertical[] = {0x00, 0x18, 0x66};    // none, columns 3-4, columns 1-2 and 5-6
  const std::uint8_t horizontal[] = {0x00, 0x10, 0x28};  // none, row 3, rows 2 and 4 (bit 7: row 0)
  const auto column = [](const Glyph& g, int x) {
    std::uint8_t bits = 0;
    for (int y = 0; y < 8; ++y)
      if (pixel(g, x, y)) bits |= static_cast<std::uint8_t>(0x80u >> y);
    return bits;
  };
  for (const auto& [code, arms] : box) {
    const Glyph& g = glyph(static_cast<std::uint8_t>(code));
    EXPECT_EQ(g[0], vertical[arms.up]) << hex(code) << " top edge";
    EXPECT_EQ(g[7], vertical[arms.down]) << hex(code) << " bottom edge";
    EXPECT_EQ(column(g, 0), horizontal[arms.left]) << hex(code) << " left edge";
    EXPECT_EQ(column(g, 7), horizontal[arms.right]) << hex(code) << " right edge";
  }
}
// clang-format on

}  // namespace
}  // namespace dim
