/*
 * Reads the picture one cell at a time, as a character with its ink colour or as a braille
 * pattern. A character code other than a blank decides the cell by itself; only a blank one is
 * tested for lit pixels and passed on to the braille step. Pixel value 0 is the background
 * throughout. Nothing is kept between calls, and row and column index the picture directly, so
 * they must lie on the grid.
 */
#include "platform/transcript/text_cells.h"

#include <algorithm>
#include <array>

#include "machine/cp437.h"

namespace dim {

namespace {

constexpr int kCell = 8;
constexpr std::uint8_t kBlank = 0x20;

std::uint8_t pixel_of(const Picture& p, int row, int col, int dx, int dy) {
  return p.at(col * kCell + dx, row * kCell + dy);
}

}  // namespace

std::uint8_t ansi_colour(Rgb c) {
  const std::uint8_t top = std::max({c.r, c.g, c.b});
  // The light colours have their lit components at FFh and the others at 55h; dark grey is all
  // 55h. The dark ones have AAh and 00h, brown's green at 55h counting as lit.
  const bool bright = top >= 0xF0 || (c.r == 0x55 && c.g == 0x55 && c.b == 0x55);
  // The threshold rises for bright colours so that their unlit 55h stays out: light red FF 55 55
  // gives 1 + 8 = 9, while brown AA 55 00 gives 1 + 2 = 3.
  const std::uint8_t lit = bright ? 0xAA : 0x40;
  const int ansi = (c.r >= lit ? 1 : 0) | (c.g >= lit ? 2 : 0) | (c.b >= lit ? 4 : 0);
  return static_cast<std::uint8_t>(ansi + (bright ? 8 : 0));
}

TextCell text_cell(const Picture& p, int row, int col, bool ignore_pixels) {
  const std::uint8_t code = p.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  if (code == kBlank) {
    if (ignore_pixels || !is_drawing_cell(p, row, col)) return {};
    TextCell cell;
    cell.ch = braille_of_cell(p, row, col);
    std::array<int, 16> count{};
    for (int dy = 0; dy < kCell; ++dy)
      for (int dx = 0; dx < kCell; ++dx) ++count[pixel_of(p, row, col, dx, dy) & 0x0F];
    // Starts at 1 to pass over the background; on a tie the lower colour number stays.
    std::size_t best = 1;
    for (std::size_t v = 2; v < count.size(); ++v)
      if (count[v] > count[best]) best = v;
    cell.colour = ansi_colour(p.colours[best]);
    return cell;
  }
  TextCell cell;
  cell.ch = unicode_of(code);
  // The ink: the commonest colour other than the background among the cell's pixels.
  std::array<int, 16> count{};
  for (int dy = 0; dy < kCell; ++dy)
    for (int dx = 0; dx < kCell; ++dx) ++count[pixel_of(p, row, col, dx, dy) & 0x0F];
  // Here 0 means no ink found yet; a cell with background pixels only keeps it and gets colour 7.
  std::size_t best = 0;
  for (std::size_t v = 1; v < count.size(); ++v)
    if (count[v] > 0 && (best == 0 || count[v] > count[best])) best = v;
  cell.colour = best == 0 ? std::uint8_t{7} : ansi_colour(p.colours[best]);
  return cell;
}

bool is_drawing_cell(const Picture& p, int row, int col) {
  if (p.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] != kBlank) return false;
  for (int dy = 0; dy < kCell; ++dy)
    for (int dx = 0; dx < kCell; ++dx)
      if (pixel_of(p, row, col, dx, dy) != 0) return true;
  return false;
}

char32_t braille_of_cell(const Picture& p, int row, int col) {
  // Dots 1 2 3 7 run down the left column, 4 5 6 8 down the right.
  static constexpr int kBit[2][4] = {{0, 1, 2, 6}, {3, 4, 5, 7}};
  unsigned bits = 0;
  // One lit pixel of the eight under a dot is enough to set it: dx 5, dy 3 gives kBit[1][1] = 4,
  // so U+2810.
  for (int dy = 0; dy < kCell; ++dy)
    for (int dx = 0; dx < kCell; ++dx)
      if (pixel_of(p, row, col, dx, dy) != 0) bits |= 1u << kBit[dx / 4][dy / 2];
  return static_cast<char32_t>(0x2800 + bits);
}

bool row_shows_anything(const Picture& p, int row) {
  const auto& text = p.text[static_cast<std::size_t>(row)];
  if (std::any_of(text.begin(), text.end(), [](std::uint8_t c) { return c != kBlank; }))
    return true;
  const auto* first = &p.pixels[Picture::index(0, row * kCell)];
  return std::any_of(first, first + std::size_t{kScreenWidth} * kCell,
                     [](std::uint8_t v) { return v != 0; });
}

bool has_drawing(const Picture& p) {
  for (int row = 0; row < kTextRows; ++row)
    for (int col = 0; col < kTextColumns; ++col) {
      // The picture counts the cursor's row and column from 1, the loops from 0.
      if (row == p.cursor_row - 1 && col == p.cursor_col - 1) continue;
      if (is_drawing_cell(p, row, col)) return true;
    }
  return false;
}

}  // namespace dim
