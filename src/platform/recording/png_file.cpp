/*
 * Writes an image to an open file through libpng, with a palette of 16 colours or as RGB. The
 * build decides at compile time whether the encoder exists; without the library the function just
 * reports failure. The file is left open in either case, so flushing and closing it is up to the
 * caller.
 */
#include "platform/recording/png_file.h"

#if __has_include(<png.h>)
#include <png.h>
#define DIM_HAVE_LIBPNG 1
#endif

#include <csetjmp>

namespace dim {

#if DIM_HAVE_LIBPNG
// libpng reports its errors by longjmp; nothing with a destructor lives in this frame.
bool write_png_image(std::FILE* file, const PngImage& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Must come before the calls below: an error in one of them jumps back here, and both structs
  // are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  if (image.fast) {
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  // At 8 bits a pixel takes one byte with a palette and three without, so image.stride has to
  // cover width or 3 x width bytes.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               image.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.palette) {
    png_color palette[16];
    for (std::size_t i = 0; i < 16; ++i)
      palette[i] = {(*image.palette)[i].r, (*image.palette)[i].g, (*image.palette)[i].b};
    // Set before png_write_info, which writes the palette out ahead of the rows.
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // libpng takes rows as non-const pointers but does not change them.
    png_write_row(png,
                  const_cast<png_bytep>(image.rows + static_cast<std::size_t>(y) * image.stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
#else
bool write_png_image(std::FILE*, const PngImage&) { return false; }
#endif

}  // namespace dim
