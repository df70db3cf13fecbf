/*
 * Looks up monitors by value or name in one table and recolours the sixteen colours for them. For
 * a monochrome monitor each colour is weighed into a single brightness level, which then scales
 * the three channels of that monitor's phosphor.
 */
#include "platform/parts/monitor.h"

#include <cstdint>

namespace dim {

namespace {

struct Named {
  Monitor monitor;
  std::string_view name;
  Rgb phosphor;  // the colour of full brightness
};

// The order here is the cycle of next_monitor, and the first entry is the one named() falls back
// on.
constexpr Named kMonitors[] = {
    {Monitor::Colour, "colour", {255, 255, 255}},
    {Monitor::Green, "green", {0x33, 0xFF, 0x33}},
    {Monitor::Amber, "amber", {0xFF, 0xB0, 0x00}},
    {Monitor::White, "white", {0xFF, 0xFF, 0xFF}},
};

const Named& named(Monitor m) {
  for (const Named& n : kMonitors)
    if (n.monitor == m) return n;
  return kMonitors[0];
}

// The brightness of a colour as the eye sees it, 0 to 255 000 (ITU-R BT.601 weights).
unsigned brightness(Rgb c) { return 299u * c.r + 587u * c.g + 114u * c.b; }

// Adding half the divisor rounds to nearest: full 176 at level 170 000 gives 117. The largest
// product, 255 x 255 000, fits in 32 bits.
std::uint8_t dimmed(std::uint8_t full, unsigned level) {
  return static_cast<std::uint8_t>((full * level + 127'500u) / 255'000u);
}

}  // namespace

std::string_view monitor_name(Monitor m) { return named(m).name; }

std::optional<Monitor> parse_monitor(std::string_view name) {
  for (const Named& n : kMonitors)
    if (n.name == name) return n.monitor;
  // A second spelling for input only; monitor_name still gives "colour".
  if (name == "color") return Monitor::Colour;
  return std::nullopt;
}

Monitor next_monitor(Monitor m) {
  for (std::size_t i = 0; i < std::size(kMonitors); ++i)
    if (kMonitors[i].monitor == m) return kMonitors[(i + 1) % std::size(kMonitors)].monitor;
  return Monitor::Colour;
}

std::array<Rgb, 16> shown_colours(const std::array<Rgb, 16>& colours, Monitor m) {
  if (m == Monitor::Colour) return colours;
  const Rgb p = named(m).phosphor;
  std::array<Rgb, 16> out{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const unsigned level = brightness(colours[i]);
    out[i] = {dimmed(p.r, level), dimmed(p.g, level), dimmed(p.b, level)};
  }
  return out;
}

}  // namespace dim
