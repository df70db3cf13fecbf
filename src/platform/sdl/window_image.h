// The raster as the window shows it: a 4:3 picture, letterboxed in the window, scaled by whole
// numbers so that pixels stay sharp; only the remainder is stretched, smoothly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/picture.h"

namespace dim {

struct WindowLayout {
  // Where the 4:3 picture stands in the window, in window pixels.
  int x = 0, y = 0, width = 0, height = 0;
  // The whole-number factors of the sharp image (at least 1).
  int scale_x = 1, scale_y = 1;

  int image_width() const { return kScreenWidth * scale_x; }
  int image_height() const { return kScreenHeight * scale_y; }
  bool operator==(const WindowLayout&) const = default;
};

// The layout for a window (or screen) of the given size in pixels.
WindowLayout window_layout(int window_width, int window_height);

// The window scale N (N x 640 by N x 480) that fits a desktop of the given size: the largest
// up to 3, at least 1.
int default_window_scale(int desktop_width, int desktop_height);

// Fills `out` with the picture at whole-number scale: image_width x image_height pixels of
// 0xAARRGGBB (alpha 0xFF), `pitch` pixels from one row to the next.
void render_window_image(const Picture& picture, int scale_x, int scale_y, std::uint32_t* out,
                         std::size_t pitch);

}  // namespace dim
