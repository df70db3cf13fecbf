// The monitor a desktop window shows the picture on: the sixteen colours as they are, or a
// monochrome monitor that shows each colour at its brightness in the colour of its phosphor.
// Only the window's picture changes; screens, traces and recordings keep the exact colours.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "machine/picture.h"

namespace dim {

enum class Monitor : std::uint8_t { Colour, Green, Amber, White };

std::string_view monitor_name(Monitor m);  // "colour", "green", "amber", "white"
std::optional<Monitor> parse_monitor(std::string_view name);
Monitor next_monitor(Monitor m);  // colour, green, amber, white, colour, ...

// The colours that the monitor shows for the sixteen colour indexes.
std::array<Rgb, 16> shown_colours(const std::array<Rgb, 16>& colours, Monitor m);

}  // namespace dim
