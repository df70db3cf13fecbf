#include "platform/recording/screen_pictures.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/recording/plain_png.h"
#include "platform/recording/png_file.h"

namespace dim {

// ---- PNG ---------------------------------------------------------------------------------------

namespace {

bool encode_png(std::FILE* file, const Picture& picture) {
#if __has_include(<png.h>)
  return write_png_image(file, PngImage{.width = kScreenWidth,
                                        .height = kScreenHeight,
                                        .rows = picture.pixels.data(),
                                        .stride = kScreenWidth,
                                        .palette = &picture.colours,
                                        .fast = true});
#else
  // A build without libpng (the web's).
  const std::string bytes = plain_png(picture);
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
#endif
}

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
