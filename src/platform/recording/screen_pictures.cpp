#include "platform/recording/screen_pictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "os/error_words.h"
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
  std::error_code error;
  os::OwnFile file(path, error);
  if (error) return error;
  os::clear_error();
  // No half picture is ever seen: it is written beside and put in place whole.
  if (!encode_png(file.stream(), picture)) return os::last_error();
  return file.place();
}

// 0001.png, 0002.png, ...: four digits or more.
bool is_picture_name(std::string_view name) {
  constexpr std::string_view kPng = ".png";
  if (name.size() < 4 + kPng.size() || name.substr(name.size() - kPng.size()) != kPng) return false;
  name.remove_suffix(kPng.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
  return !write_png_file(path, picture);
}

// ---- Screens -----------------------------------------------------------------------------------

ScreenPictures::ScreenPictures(std::string dir) : dir_(std::move(dir)) {
  // Nothing is made through a planted link, not even an empty folder.
  if (os::check_own_folder(dir_) == os::Refusal::PlantedLink)
    throw std::runtime_error(tr("cannot write into the screens directory {1}: {2}",
                                {dir_, make_error_code(os::Refusal::PlantedLink).message()}));
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_))
    throw std::runtime_error(
        tr("cannot make the screens directory {1}: {2}",
           {dir_, ec ? os::in_own_words(ec).message() : tr("not a directory")}));
  // Found out now, before the run starts, rather than at its first picture.
  if (const std::error_code error = os::check_own_folder(dir_))
    throw std::runtime_error(
        tr("cannot write into the screens directory {1}: {2}", {dir_, error.message()}));
  if (const std::error_code error = os::check_writable_folder(dir_))
    throw std::runtime_error(
        tr("cannot write into the screens directory {1}: {2}", {dir_, error.message()}));
}

void ScreenPictures::shot(const Picture& picture) {
  // The pictures of an earlier run go once this one writes here, so that the last picture is
  // this run's end.
  if (count_ == 0) {
    if (const std::error_code error = os::remove_own_files(dir_, is_picture_name))
      throw std::runtime_error(
          tr("cannot remove the earlier pictures in {1}: {2}", {dir_, error.message()}));
  }
  char name[32];
  std::snprintf(name, sizeof name, "%04d.png", count_ + 1);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  if (const std::error_code error = write_png_file(path, picture))
    throw std::runtime_error(tr("cannot write the screen {1}: {2}", {path, error.message()}));
  ++count_;
}

}  // namespace dim
