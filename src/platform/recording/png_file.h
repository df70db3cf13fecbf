// An image written as a PNG through libpng: the screen pictures (indexed, 16 colours) and the
// window's screenshot (RGB).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine/picture.h"

namespace dim {

struct PngImage {
  int width = 0;
  int height = 0;
  const std::uint8_t* rows = nullptr;  // `height` rows of `stride` bytes, top to bottom
  std::size_t stride = 0;
  // Indexed colour with these 16 colours; RGB (three bytes a pixel) when null.
  const std::array<Rgb, 16>* palette = nullptr;
  // The fastest compression and no row filter: for pictures that are mostly flat colour, a
  // fraction of the default's time for files about as small.
  bool fast = false;
};

// Writes `image` to `file`. False when libpng fails, or in a build without libpng.
bool write_png_image(std::FILE* file, const PngImage& image);

}  // namespace dim
