#include "platform/sdl/monitor.h"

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

std::uint8_t dimmed(std::uint8_t full, unsigned level) {
  return static_cast<std::uint8_t>((full * level + 127'500u) / 255'000u);
}

}  // namespace

std::array<Rgb, 16> shown_colours(const std::array<Rgb, 16>& colours, Monitor m) {
  if (m == Monitor::Colour) return colours;
  const Rgb p = phosphor(m);
  std::array<Rgb, 16> out{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const unsigned level = brightness(colours[i]);
    out[i] = {dimmed(p.r, level), dimmed(p.g, level), dimmed(p.b, level)};
  }
  return out;
}

}  // namespace dim
