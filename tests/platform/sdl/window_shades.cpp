// The share of in-between shades in what the window draws of a screen at given sizes: the
// figure the page's picture is held to. The screen is read from a file of its 640x200 colour
// indexes followed by its sixteen colours (RGB).
//   window_shades SCREEN_FILE WIDTH HEIGHT [WIDTH HEIGHT ...]
// For each size: "WIDTH HEIGHT LIT BETWEEN", the lit (not black) pixels and those of them that
// are none of the screen's colours.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/sdl/window_image.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::cerr << "usage: window_shades SCREEN_FILE WIDTH HEIGHT [WIDTH HEIGHT ...]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  dim::Picture picture;
  if (bytes.size() != picture.pixels.size() + 48) {
    std::cerr << "window_shades: " << argv[1] << " is not a screen\n";
    return 2;
  }
  std::set<std::uint32_t> own;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = static_cast<std::uint8_t>(bytes[i]) & 15u;
  for (std::size_t c = 0; c < 16; ++c) {
    const auto at = [&](std::size_t k) {
      return static_cast<std::uint8_t>(bytes[picture.pixels.size() + c * 3 + k]);
    };
    picture.colours[c] = {at(0), at(1), at(2)};
    own.insert(0xFF000000u | std::uint32_t{at(0)} << 16 | std::uint32_t{at(1)} << 8 | at(2));
  }
  for (int a = 2; a + 1 < argc; a += 2) {
    const int width = std::stoi(argv[a]), height = std::stoi(argv[a + 1]);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
    dim::WindowImage image;
    image.draw(picture, out.data(), width, height, static_cast<std::size_t>(width), {}, true);
    long lit = 0, between = 0;
    for (const std::uint32_t px : out) {
      if ((px & 0xFFFFFFu) == 0) continue;
      ++lit;
      if (!own.contains(px)) ++between;
    }
    std::cout << width << ' ' << height << ' ' << lit << ' ' << between << '\n';
  }
  return 0;
}
