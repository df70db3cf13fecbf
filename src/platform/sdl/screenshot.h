// The window's screenshot: the picture as the player sees it, at 4:3 with sharp pixels, saved
// as a PNG named with the date and time.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "machine/picture.h"

namespace dim {

// Every pixel of the screen two pixels wide and 4.8 tall (rows of 5 and 4 in turn): 4:3, and no
// pixel smoothed into its neighbour.
inline constexpr int kScreenshotWidth = 1280;
inline constexpr int kScreenshotHeight = 960;

// The screenshot of `picture` with each colour index shown as `colours` says, row by row.
std::vector<Rgb> screenshot_pixels(const Picture& picture, const std::array<Rgb, 16>& colours);

// "dimmelborg-2026-12-23-195142.png" for that local time.
std::string screenshot_name(const std::tm& local);

// Saves the screenshot into `dir` (made if missing) under the name of `local`, with "-2", "-3"
// ... added when a file of that name is there already. The path written, or nullopt when it
// could not be written, when another user may write into `dir` (and it is not sticky), or when
// the build has no PNG encoder.
std::optional<std::string> save_screenshot(const std::string& dir, const Picture& picture,
                                           const std::array<Rgb, 16>& colours,
                                           const std::tm& local);

}  // namespace dim
