#include "platform/recording/screen_pictures.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "os/files.h"
#include "os/translate.h"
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

// The picture as a PNG at `path`; what went wrong when it could not be written.
std::error_code write_png_file(const std::string& path, const Picture& picture) {
  os::clear_error();
  for (const std::uint8_t p : picture.pixels)
    if (p > 15) return os::last_error();  // not a colour index: the picture is broken
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return os::last_error();
  bool ok = encode_png(file, picture);
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (std::fclose(file) != 0) ok = false;
  if (ok) return {};
  // No half picture stays behind; the reason of the failure does.
  const std::error_code reason = os::last_error();
  std::remove(path.c_str());
  return reason;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
  return !write_png_file(path, picture);
}

// ---- Screens -----------------------------------------------------------------------------------

ScreenPictures::ScreenPictures(std::string dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_))
    throw std::runtime_error(tr("cannot make the screens directory {1}: {2}",
                                {dir_, ec ? ec.message() : tr("not a directory")}));
  // Found out now, before the run starts, rather than at its first picture.
  if (const std::error_code error = os::check_writable_folder(dir_))
    throw std::runtime_error(
        tr("cannot write into the screens directory {1}: {2}", {dir_, error.message()}));
}

void ScreenPictures::shot(const Picture& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d.png", count_ + 1);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  if (const std::error_code error = write_png_file(path, picture))
    throw std::runtime_error(tr("cannot write the screen {1}: {2}", {path, error.message()}));
  ++count_;
}

}  // namespace dim
