/*
 * Turns the raster's colour indexes into window pixels at 4:3, in two ways that share
 * window_layout. render_window_image repeats raster pixels a whole number of times, for a texture
 * that is stretched afterwards. WindowImage::draw works at the window's exact size: set_size
 * prepares the taps, smooth_row mixes a raster row across into smoothed_, and draw mixes those
 * rows down the window. The indexes and colours of the last drawing are kept between calls, so a
 * later call redoes only what changed and reports the window rows it wrote.
 */
#include "platform/sdl/window_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dim {

// A side of zero or less counts as 1, so the picture is never empty. For 1000x600, 3000 exceeds
// 2400 and the height decides: the picture is 800x600 at x 100, y 0.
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
  // Rounded down, leaving the remainder to the smoothing: 800 across a raster of 640 gives 1. A
  // picture smaller than the raster keeps scale 1 and is shrunk instead.
  l.scale_x = std::max(l.width / kScreenWidth, 1);
  l.scale_y = std::max(l.height / kScreenHeight, 1);
  return l;
}

// Both sides must fit: 1920x1040 is wide enough for 3 but not 1440 high, so it gets 2 (1280x960).
// The answer is 1 even where that does not fit.
int default_window_scale(int desktop_width, int desktop_height) {
  constexpr int kLargest = 3;
  constexpr int kWindowHeight = 480;  // 640 wide at 4:3
  for (int n = kLargest; n > 1; --n)
    if (n * kScreenWidth <= desktop_width && n * kWindowHeight <= desktop_height) return n;
  return 1;
}

// `out` starts at first_row, not at the top of the raster, since the caller locks only that strip
// of the texture. `pitch` counts pixels, not bytes.
void render_window_image(const Picture& picture, int scale_x, int scale_y, std::uint32_t* out,
                         std::size_t pitch, int first_row, int end_row) {
  std::array<std::uint32_t, 16> colour{};
  for (std::size_t i = 0; i < colour.size(); ++i) {
    const Rgb c = picture.colours[i];
    colour[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  const auto sx = static_cast<std::size_t>(scale_x);
  const auto sy = static_cast<std::size_t>(scale_y);
  const std::size_t row_bytes = kScreenWidth * sx * sizeof(std::uint32_t);
  first_row = std::clamp(first_row, 0, kScreenHeight);
  // The lower bound is first_row, so a reversed range becomes empty and nothing is written.
  end_row = std::clamp(end_row, first_row, kScreenHeight);
  const std::uint8_t* src =
      picture.pixels.data() + static_cast<std::size_t>(first_row) * kScreenWidth;
  for (int y = first_row; y < end_row; ++y, src += kScreenWidth) {
    std::uint32_t* row = out + static_cast<std::size_t>(y - first_row) * sy * pitch;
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

namespace dim {

namespace {

// a and b (0x00RRGGBB) mixed with weight w of b, 0 to 256.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // The weights add up to 256, so red and blue can share one multiplication: the largest sum,
  // 0xFF00FF00, still fits 32 bits. The masks drop the fractions that the shift moves into the
  // next channel. Black and white at w 128 give 0x7F7F7F.
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

}  // namespace

std::vector<WindowImage::Tap> WindowImage::taps(int window_size, int raster_size, int scale) {
  // Window pixel d shows the scaled image at (d + 1/2) x S / D - 1/2 (pixel centres, as a
  // texture is sampled), between two image pixels; each image pixel is a raster pixel repeated
  // `scale` times. Counted in 1/256 of a pixel.
  const auto d_size = static_cast<std::int64_t>(window_size);
  const auto s_size = static_cast<std::int64_t>(raster_size) * scale;
  std::vector<Tap> t(static_cast<std::size_t>(window_size));
  for (std::int64_t d = 0; d < d_size; ++d) {
    // For 640 raster pixels on 800: d = 0 falls before the first centre and is held at 0, d = 1
    // gives 179 (pixels 0 and 1, weight 179), d = 2 gives 384 (pixels 1 and 2, weight 128).
    const std::int64_t u = std::max<std::int64_t>((2 * d + 1) * s_size * 128 / d_size - 128, 0);
    const std::int64_t i0 = std::min(u >> 8, s_size - 1);
    const std::int64_t i1 = std::min(i0 + 1, s_size - 1);
    Tap& tap = t[static_cast<std::size_t>(d)];
    tap.first = static_cast<int>(i0 / scale);
    tap.second = static_cast<int>(i1 / scale);
    // Two image pixels repeated from the same raster pixel have one colour, so weight 0 spares the
    // mixing.
    tap.weight = tap.first == tap.second ? 0 : static_cast<std::uint32_t>(u & 255);
  }
  return t;
}

void WindowImage::set_size(int width, int height, const Format& format) {
  width_ = width;
  height_ = height;
  format_ = format;
  layout_ = window_layout(width, height);
  columns_ = taps(layout_.width, kScreenWidth, layout_.scale_x);
  rows_ = taps(layout_.height, kScreenHeight, layout_.scale_y);
  // The old smoothed rows are lost here, so the caller must smooth every row again.
  smoothed_.assign(static_cast<std::size_t>(layout_.width) * kScreenHeight, 0);
}

// Reads last_ and colour_, so draw must bring both up to date first. The result stays 0x00RRGGBB,
// whatever the window's format.
void WindowImage::smooth_row(int raster_row) {
  const std::uint8_t* src =
      last_.pixels.data() + static_cast<std::size_t>(raster_row) * kScreenWidth;
  std::uint32_t* dst = smoothed_.data() + static_cast<std::size_t>(raster_row) *
                                              static_cast<std::size_t>(layout_.width);
  for (const Tap& t : columns_) {
    // Indexes are masked so that a stray value cannot read past the table.
    const std::uint32_t a = colour_[src[t.first] & 15u];
    *dst++ = t.weight == 0 ? a : blend(a, colour_[src[t.second] & 15u], t.weight);
  }
}

// Unless `all` is set, `out` must still hold the previous drawing, as unchanged rows are not
// written. An empty result means nothing needs sending.
std::vector<WindowImage::Rows> WindowImage::draw(const Picture& picture, std::uint32_t* out,
                                                 int width, int height, std::size_t pitch,
                                                 const Format& format, bool all) {
  std::vector<Rows> drawn;
  if (width <= 0 || height <= 0) return drawn;
  if (width != width_ || height != height_ || format.red_shift != format_.red_shift ||
      format.green_shift != format_.green_shift || format.blue_shift != format_.blue_shift ||
      format.opaque != format_.opaque) {
    set_size(width, height, format);
    all = true;
  }
  // Before the first drawing last_ matches nothing on the window, so comparing with it could skip
  // rows.
  if (!drawn_) all = true;
  std::array<std::uint32_t, 16> colour{};
  for (std::size_t i = 0; i < colour.size(); ++i) {
    const Rgb c = picture.colours[i];
    colour[i] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  // smoothed_ holds colours rather than indexes, so a changed colour makes every row stale even
  // where the indexes are equal.
  if (colour != colour_) {
    colour_ = colour;
    all = true;
  }

  // The raster rows that changed since the last drawing, smoothed across again.
  std::array<bool, kScreenHeight> changed{};
  bool any = all;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth;
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(at);
    const auto old = last_.pixels.begin() + static_cast<std::ptrdiff_t>(at);
    const bool differs = all || !std::equal(row, row + kScreenWidth, old);
    if (!differs) continue;
    std::copy(row, row + kScreenWidth, old);
    changed[static_cast<std::size_t>(y)] = true;
    any = true;
    smooth_row(y);
  }
  drawn_ = true;
  if (!any) return drawn;

  // When the channels already lie as in smoothed_, only the opaque bits need adding.
  const bool canonical =
      format_.red_shift == 16 && format_.green_shift == 8 && format_.blue_shift == 0;
  auto store = [&](std::uint32_t v) {
    return ((v >> 16 & 255u) << format_.red_shift) | ((v >> 8 & 255u) << format_.green_shift) |
           ((v & 255u) << format_.blue_shift) | format_.opaque;
  };
  const auto w = static_cast<std::size_t>(layout_.width);
  if (all) {
    // The bars around the picture: black.
    const std::uint32_t black = store(0);
    for (int y = 0; y < height; ++y) {
      std::uint32_t* row = out + static_cast<std::size_t>(y) * pitch;
      if (y < layout_.y || y >= layout_.y + layout_.height) {
        std::fill(row, row + width, black);
      } else {
        std::fill(row, row + layout_.x, black);
        std::fill(row + layout_.x + layout_.width, row + width, black);
      }
    }
    // One range covers the whole window, which is why the loop below adds none when `all` is set.
    drawn.push_back({0, height});
  }
  // Window rows with the same taps show the same pixels (most of a raster row's rows, where the
  // scale is whole): the first is worked out, the others are copies of it.
  const std::uint32_t* previous = nullptr;
  const Tap* previous_tap = nullptr;
  for (int y = 0; y < layout_.height; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    // A window row mixes two raster rows, so a change in either one redraws it.
    if (!changed[static_cast<std::size_t>(t.first)] && !changed[static_cast<std::size_t>(t.second)])
      continue;
    std::uint32_t* dst =
        out + static_cast<std::size_t>(layout_.y + y) * pitch + static_cast<std::size_t>(layout_.x);
    // Rows with equal taps pass or fail the test above together, so `previous` was written in this
    // same call.
    if (previous && previous_tap->first == t.first && previous_tap->second == t.second &&
        previous_tap->weight == t.weight) {
      std::memcpy(dst, previous, w * sizeof(std::uint32_t));
    } else {
      const std::uint32_t* a = smoothed_.data() + static_cast<std::size_t>(t.first) * w;
      const std::uint32_t* b = smoothed_.data() + static_cast<std::size_t>(t.second) * w;
      if (t.weight == 0 && canonical) {
        for (std::size_t x = 0; x < w; ++x) dst[x] = a[x] | format_.opaque;
      } else if (t.weight == 0) {
        for (std::size_t x = 0; x < w; ++x) dst[x] = store(a[x]);
      } else if (canonical) {
        for (std::size_t x = 0; x < w; ++x) dst[x] = blend(a[x], b[x], t.weight) | format_.opaque;
      } else {
        for (std::size_t x = 0; x < w; ++x) dst[x] = store(blend(a[x], b[x], t.weight));
      }
    }
    previous = dst;
    previous_tap = &t;
    const int window_row = layout_.y + y;
    if (all) continue;
    // `end` is exclusive and adjoining rows are merged: rows 40, 41, 42 and 90 become {40, 43} and
    // {90, 91}.
    if (!drawn.empty() && drawn.back().end == window_row) {
      drawn.back().end = window_row + 1;
    } else {
      drawn.push_back({window_row, window_row + 1});
    }
  }
  return drawn;
}

}  // namespace dim
