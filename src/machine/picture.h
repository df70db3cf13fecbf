// What the display shows: the 640x200 raster of colour indexes, the colours they show, and the
// text of its 80x25 cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dim {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;
inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The screen keeps it; the machine reads it to draw the window, the headless screens and the
// text rows of the trace.
struct Picture {
  // Colour indexes, row by row.
  std::array<std::uint8_t, std::size_t{kScreenWidth} * kScreenHeight> pixels{};
  std::array<Rgb, 16> colours{};  // the colour each index shows now (the palette applied)
  // The characters as text output and console output wrote them, code page 437, blank = 0x20.
  std::array<std::array<std::uint8_t, kTextColumns>, kTextRows> text{};
  std::uint64_t revision = 0;  // goes up with every change, so a machine can tell what is new

  // For machines that show the screen as text (a terminal, a transcript): where the text cursor
  // stands (row 1 to 25, column 1 to 81), how often rows 1 to 24 scrolled and the screen was
  // cleared since the start, and what the drawing on the screen shows, in words (UTF-8; empty
  // when it is not told).
  std::uint8_t cursor_row = 1, cursor_col = 1;
  std::uint64_t scrolls = 0, clears = 0;
  std::string caption;
  // Rows 1 to 24 whose text filled the last column and went on into the next row: with the
  // next row, one line of text that the screen broke.
  std::array<bool, kTextRows> continues{};

  Picture() {
    for (auto& row : text) row.fill(0x20);
  }
  static constexpr std::size_t index(int x, int y) {
    return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
  }
  std::uint8_t& at(int x, int y) { return pixels[index(x, y)]; }
  std::uint8_t at(int x, int y) const { return pixels[index(x, y)]; }
};

}  // namespace dim
