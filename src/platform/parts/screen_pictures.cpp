#include "platform/parts/screen_pictures.h"

#if __has_include(<png.h>)
#include <png.h>
#define DIM_HAVE_LIBPNG 1
#else
#include "platform/parts/plain_png.h"  // a build without libpng (the web's)
#endif
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace dim {

// ---- PNG ---------------------------------------------------------------------------------------

namespace {

#if DIM_HAVE_LIBPNG
// libpng reports its errors by longjmp; nothing with a destructor lives in this frame.
bool encode_png(std::FILE* file, const Picture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Fast compression: the pictures are mostly flat colour, so the fastest level costs a fraction
  // of the default's time for files about as small; no row filter suits indexed colour.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = picture.colours[static_cast<std::size_t>(i)].r;
    palette[i].green = picture.colours[static_cast<std::size_t>(i)].g;
    palette[i].blue = picture.colours[static_cast<std::size_t>(i)].b;
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    // libpng takes rows as non-const pointers but does not change them.
    auto* row =
        const_cast<png_bytep>(picture.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
#else
bool encode_png(std::FILE* file, const Picture& screen) {
  const std::string bytes = plain_png(screen);
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}
#endif

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
  for (const std::uint8_t p : picture.pixels)
    if (p > 15) return false;  // not a colour index: the picture is broken
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = encode_png(file, picture);
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    // No half picture stays behind; the reason of the failure does.
    const int reason = errno;
    std::remove(path.c_str());
    errno = reason;
  }
  return ok;
}

// ---- Screens -----------------------------------------------------------------------------------

ScreenPictures::ScreenPictures(std::string dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_))
    throw std::runtime_error("cannot make the screens directory " + dir_ +
                             (ec ? ": " + ec.message() : ": not a directory"));
  // Found out now, before the run starts, rather than at its first picture.
  if (::access(dir_.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("cannot write into the screens directory " + dir_ + ": " +
                             std::strerror(errno));
}

void ScreenPictures::shot(const Picture& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d.png", count_ + 1);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  errno = 0;
  if (!write_png(path, picture))
    throw std::runtime_error("cannot write the screen " + path + ": " +
                             std::strerror(errno ? errno : EIO));
  ++count_;
}

}  // namespace dim
