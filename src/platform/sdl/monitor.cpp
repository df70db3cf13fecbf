#include "platform/sdl/monitor.h"

#include <algorithm>
#include <cstdint>

namespace dim {

namespace {

// The colour of full brightness of each monochrome phosphor.
Rgb phosphor(Monitor m) {
  switch (m) {
    case Monitor::Green: return {0x33, 0xFF, 0x33};
    case Monitor::Amber: return {0xFF, 0xB0, 0x00};
    default: return {0xFF, 0xFF, 0xFF};
  }
}

// The brightness of a colour as the eye sees it, 0 to 255 000 (ITU-R BT.601 weights).
unsigned brightness(Rgb c) { return 299u * c.r + 587u * c.g + 114u * c.b; }

// The darkest colour that is not black is shown a little brighter than half of white, whatever
// the phosphor: the game writes all its text in dark blue, which at its own brightness (7 %)
// cannot be read on a monochrome monitor.
constexpr unsigned kDarkest = 255'000u * 52 / 100;

std::uint8_t dimmed(std::uint8_t full, unsigned level, unsigned full_level) {
  return static_cast<std::uint8_t>((full * level + full_level / 2) / full_level);
}

}  // namespace

// Each colour is shown by the order of its brightness among the sixteen: black stays black, and
// the brightness steps of the others are spread evenly from kDarkest to the phosphor's full
// brightness (equally bright colours equal).
std::array<Rgb, 16> shown_colours(const std::array<Rgb, 16>& colours, Monitor m) {
  if (m == Monitor::Colour) return colours;
  const Rgb p = phosphor(m);
  const unsigned full = brightness(p);
  std::array<unsigned, 16> steps{};
  std::size_t n = 0;
  for (const Rgb c : colours) {
    const unsigned b = brightness(c);
    if (b != 0 && std::find(steps.begin(), steps.begin() + n, b) == steps.begin() + n)
      steps[n++] = b;
  }
  std::sort(steps.begin(), steps.begin() + n);
  const unsigned darkest = std::min(kDarkest, full);
  std::array<Rgb, 16> out{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const unsigned b = brightness(colours[i]);
    if (b == 0) continue;
    const auto rank =
        static_cast<unsigned>(std::find(steps.begin(), steps.begin() + n, b) - steps.begin());
    const unsigned level =
        n == 1 ? full : darkest + (full - darkest) * rank / static_cast<unsigned>(n - 1);
    out[i] = {dimmed(p.r, level, full), dimmed(p.g, level, full), dimmed(p.b, level, full)};
  }
  return out;
}

}  // namespace dim
