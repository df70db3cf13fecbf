// The raster as the window shows it: a 4:3 picture, letterboxed in the window, scaled by whole
// numbers so that pixels stay sharp; only the remainder is stretched, smoothly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
// 0xAARRGGBB (alpha 0xFF), `pitch` pixels from one row to the next; or only the raster rows
// from `first_row` to before `end_row`, `out` then pointing at the first of them.
void render_window_image(const Picture& picture, int scale_x, int scale_y, std::uint32_t* out,
                         std::size_t pitch, int first_row = 0, int end_row = kScreenHeight);

}  // namespace dim

namespace dim {

// The raster drawn at the exact size of a window: letterboxed at 4:3, scaled by whole numbers,
// then the remainder smoothed (bilinear, as a graphics card scales a texture), so that nothing
// has to be stretched again. It keeps what it drew and redraws only the rows that changed.
class WindowImage {
 public:
  // A span of window rows that was drawn: [first, end).
  struct Rows {
    int first = 0, end = 0;
  };

  // The window's pixels are 32 bits; each colour channel sits at its shift.
  struct Format {
    int red_shift = 16, green_shift = 8, blue_shift = 0;
    std::uint32_t opaque = 0xFF000000u;  // the bits that make a pixel opaque (alpha), if any
  };

  // Draws `picture` into the window's pixels (`width` x `height`, `pitch` pixels a row) and
  // returns the spans of rows that changed, in order; everything when the size or the format
  // changed, or `all`. `out` must hold what this image drew last time unless everything is drawn.
  std::vector<Rows> draw(const Picture& picture, std::uint32_t* out, int width, int height,
                         std::size_t pitch, const Format& format, bool all);

  const WindowLayout& layout() const { return layout_; }

 private:
  // Where a window column or row takes its colour from: two raster positions and the weight of
  // the second (0 to 256).
  struct Tap {
    int first = 0, second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> taps(int window_size, int raster_size, int scale);
  void set_size(int width, int height, const Format& format);
  void smooth_row(int raster_row);

  int width_ = 0, height_ = 0;
  Format format_{};
  WindowLayout layout_{};
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> smoothed_;  // each raster row smoothed across: kScreenHeight rows
  std::array<std::uint32_t, 16> colour_{};
  Picture last_{};  // what was drawn
  bool drawn_ = false;
};

}  // namespace dim
