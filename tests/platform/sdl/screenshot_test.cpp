/*
 * Checks the screenshot code from pixel scaling to the saved PNG. One picture and palette, built
 * so that a shifted row or swapped colour shows up, feed both the in-memory scaling test and the
 * saving test. A fixed time makes the file names predictable. Saved files are read back through
 * libpng, so the saving test judges what is on disk and not only the returned path.
 */
#include "platform/sdl/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace dim {
namespace {

std::array<Rgb, 16> distinct_colours() {
  std::array<Rgb, 16> c{};
  // Each index gets its own colour, with unequal channels, so a wrong index or swapped channels is
  // noticed: index 1 is {16, 239, 1}.
  for (std::size_t i = 0; i < 16; ++i)
    c[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
            static_cast<std::uint8_t>(i)};
  return c;
}

// Neighbouring rows differ by 3 modulo 16 at every x, so no row can pass for the one above or
// below it.
Picture pattern() {
  Picture p;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) p.at(x, y) = static_cast<std::uint8_t>((x + 3 * y) % 16);
  return p;
}

TEST(Screenshot, EveryScreenPixelIsABlockOfOneColourTwoWideAndFourOrFiveTall) {
  const Picture picture = pattern();
  const auto colours = distinct_colours();
  const std::vector<Rgb> shot = screenshot_pixels(picture, colours);
  ASSERT_EQ(shot.size(), 1280u * 960u);
  EXPECT_EQ(kScreenshotWidth * 3, kScreenshotHeight * 4);
  // Each output row shows one whole screen row, each pixel twice; the rows in order, each screen
  // row on 4 or 5 output rows.
  const auto shows = [&](int y, int sy) {
    for (int x = 0; x < kScreenshotWidth; ++x)
      if (shot[static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)] !=
          colours[picture.at(x / 2, sy)])
        return false;
    return true;
  };
  std::vector<int> rows_of(kScreenHeight, 0);
  int source = 0;
  for (int y = 0; y < kScreenshotHeight; ++y) {
    // The source row advances at most once per output row, so a skipped or reordered screen row
    // fails the check below. With 200 rows on 960 the average is 4.8, hence runs of 4 or 5.
    if (!shows(y, source)) ++source;
    ASSERT_LT(source, kScreenHeight);
    ASSERT_TRUE(shows(y, source)) << "row " << y << " shows neither screen row " << source - 1
                                  << " nor " << source;
    ++rows_of[static_cast<std::size_t>(source)];
  }
  for (int n : rows_of) EXPECT_TRUE(n == 4 || n == 5) << n;
}

std::tm moment() {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 23;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

TEST(Screenshot, NamedWithDateAndTime) {
  EXPECT_EQ(screenshot_name(moment()), "dimmelborg-2026-12-23-090507.png");
}

// Width, height, colour type and the first pixel of a PNG file.
struct Png {
  png_uint_32 width = 0, height = 0;
  int type = -1;
  Rgb first;
};
Png read_png(const std::string& path) {
  Png r;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the default Png returned has type -1, which
  // matches no colour type, so the caller's checks fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return Png{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.type = png_get_color_type(png, info);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  png_read_row(png, row.data(), nullptr);
  r.first = {row[0], row[1], row[2]};
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return r;
}

TEST(Screenshot, SavedIntoANewDirectoryWithoutReplacingAnEarlierShot) {
  test::TempDir dir;
  const std::string into = dir / "Pictures/dimmelborg";
  const Picture picture = pattern();
  const auto colours = distinct_colours();
  const auto first = save_screenshot(into, picture, colours, moment());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, into + "/dimmelborg-2026-12-23-090507.png");
  // The same moment gives the same name, so the second shot must take the suffix -2.
  const auto second = save_screenshot(into, picture, colours, moment());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, into + "/dimmelborg-2026-12-23-090507-2.png");
  for (const std::string& path : {*first, *second}) {
    const Png png = read_png(path);
    EXPECT_EQ(png.width, 1280u);
    EXPECT_EQ(png.height, 960u);
    EXPECT_EQ(png.type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.first, colours[picture.at(0, 0)]);
  }
  // A file where the directory should be: no shot, and nothing thrown.
  std::ofstream(dir / "blocker") << "x";
  EXPECT_FALSE(save_screenshot(dir / "blocker", picture, colours, moment()).has_value());
  // A folder that another user may write into (and that is not sticky): no shot there.
  const std::string shared = dir / "shared";
  std::filesystem::create_directory(shared);
  // Set explicitly because the umask may narrow the mode a new directory gets.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  EXPECT_FALSE(save_screenshot(shared, picture, colours, moment()).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

}  // namespace
}  // namespace dim
