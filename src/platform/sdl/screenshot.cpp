/*
 * Scales the picture's colour indexes up into RGB rows and saves them as a PNG. Saving settles the
 * folder first, then claims a new file under a free name, and only then renders and encodes. A
 * failure after that removes the file, so a returned path was written and closed without error.
 */
#include "platform/sdl/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/files.h"
#include "platform/recording/png_file.h"

namespace dim {

std::vector<Rgb> screenshot_pixels(const Picture& picture, const std::array<Rgb, 16>& colours) {
  std::vector<Rgb> out(static_cast<std::size_t>(kScreenshotWidth) * kScreenshotHeight);
  for (int y = 0; y < kScreenshotHeight; ++y) {
    // Integer division repeats whole source rows: with 200 of them, output rows 0 to 4 read row 0,
    // and row 5 reads row 1 (1000 / 960).
    const int source_y = y * kScreenHeight / kScreenshotHeight;
    for (int x = 0; x < kScreenshotWidth; ++x) {
      const std::uint8_t index = picture.at(x * kScreenWidth / kScreenshotWidth, source_y);
      out[static_cast<std::size_t>(y) * kScreenshotWidth + static_cast<std::size_t>(x)] =
          colours[index & 15u];
    }
  }
  return out;
}

std::string screenshot_name(const std::tm& local) {
  char name[64];
  std::strftime(name, sizeof name, "dimmelborg-%Y-%m-%d-%H%M%S.png", &local);
  return name;
}

std::optional<std::string> save_screenshot(const std::string& dir, const Picture& picture,
                                           const std::array<Rgb, 16>& colours,
                                           const std::tm& local) {
  // Nothing is made through a planted link, not even an empty folder.
  if (os::check_own_folder(dir) == os::Refusal::PlantedLink) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The first check stopped only for a planted link; with the folder made, any refusal ends the
  // save.
  if (ec || os::check_own_folder(dir)) return std::nullopt;
  const std::string name = screenshot_name(local);
  const std::string stem = name.substr(0, name.size() - 4);
  // The file is made new, so that a shot never replaces one that is there.
  std::FILE* file = nullptr;
  std::string path;
  for (int n = 1; n < 1000 && !file; ++n) {
    path = (std::filesystem::path(dir) / (n == 1 ? name : stem + "-" + std::to_string(n) + ".png"))
               .string();
    file = os::create_new_file(path, ec);
    // Only a name already taken is worth another number, up to "-999".
    if (!file && ec != std::errc::file_exists) return std::nullopt;
  }
  if (!file) return std::nullopt;
  static_assert(sizeof(Rgb) == 3, "a row of Rgb is a row of RGB bytes");
  const std::vector<Rgb> pixels = screenshot_pixels(picture, colours);
  bool ok =
      write_png_image(file, PngImage{.width = kScreenshotWidth,
                                     .height = kScreenshotHeight,
                                     .rows = reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                     .stride = kScreenshotWidth * sizeof(Rgb)});
  // Buffered bytes may fail to reach the disk only here or in the close, so both results count.
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    return std::nullopt;
  }
  return path;
}

}  // namespace dim
