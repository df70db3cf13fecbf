#include "platform/sdl/window_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dim {

WindowLayout window_layout(int window_width, int window_height) {
  WindowLayout l;
  const int w = std::max(window_width, 1);
  const int h = std::max(window_height, 1);
  // The widest 4:3 rectangle that fits.
  if (static_cast<long>(w) * 3 <= static_cast<long>(h) * 4) {
    l.width = w;
    l.height = std::max(w * 3 / 4, 1);
  } else {
    l.height = h;
    l.width = std::max(h * 4 / 3, 1);
  }
  l.x = (w - l.width) / 2;
  l.y = (h - l.height) / 2;
  l.scale_x = std::max(l.width / kScreenWidth, 1);
  l.scale_y = std::max(l.height / kScreenHeight, 1);
  return l;
}

int default_window_scale(int desktop_width, int desktop_height) {
  constexpr int kLargest = 3;
  constexpr int kWindowHeight = 480;  // 640 wide at 4:3
  for (int n = kLargest; n > 1; --n)
    if (n * kScreenWidth <= desktop_width && n * kWindowHeight <= desktop_height) return n;
  return 1;
}

void render_window_image(const Picture& picture, int scale_x, int scale_y, std::uint32_t* out,
                         std::size_t pitch) {
  std::array<std::uint32_t, 16> colour{};
  for (std::size_t i = 0; i < colour.size(); ++i) {
    const Rgb c = picture.colours[i];
    colour[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  const auto sx = static_cast<std::size_t>(scale_x);
  const auto sy = static_cast<std::size_t>(scale_y);
  const std::size_t row_bytes = kScreenWidth * sx * sizeof(std::uint32_t);
  const std::uint8_t* src = picture.pixels.data();
  for (int y = 0; y < kScreenHeight; ++y, src += kScreenWidth) {
    std::uint32_t* row = out + static_cast<std::size_t>(y) * sy * pitch;
    std::uint32_t* p = row;
    // Indexes are masked so that a stray value cannot read past the table.
    if (sx == 1) {
      for (int x = 0; x < kScreenWidth; ++x) *p++ = colour[src[x] & 15u];
    } else {
      for (int x = 0; x < kScreenWidth; ++x) {
        const std::uint32_t c = colour[src[x] & 15u];
        for (std::size_t k = 0; k < sx; ++k) *p++ = c;
      }
    }
    for (std::size_t k = 1; k < sy; ++k) std::memcpy(row + k * pitch, row, row_bytes);
  }
}

}  // namespace dim
