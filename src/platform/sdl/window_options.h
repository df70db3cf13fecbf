// What the command line, the settings file and the remembered window choose for the window: its
// size, full screen, the monitor it shows the picture on, where screenshots go. Plain data, no
// SDL: the program reads it into shape before the desktop module is loaded.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dim {

// The monitor a window shows the picture on: the sixteen colours as they are, or a monochrome
// monitor in the colour of its phosphor (monitor.h draws it).
enum class Monitor : std::uint8_t { Colour, Green, Amber, White };

// The monitors in the order Alt+Home steps through them, by the names the command line and the
// settings file use.
struct MonitorName {
  Monitor monitor;
  std::string_view name;
};
inline constexpr std::array<MonitorName, 4> kMonitorNames{{
    {Monitor::Colour, "colour"},
    {Monitor::Green, "green"},
    {Monitor::Amber, "amber"},
    {Monitor::White, "white"},
}};

std::string_view monitor_name(Monitor m);                     // "colour", "green", "amber", "white"
std::optional<Monitor> parse_monitor(std::string_view name);  // "color" too
Monitor next_monitor(Monitor m);  // colour, green, amber, white, colour, ...

// The longest side of a window the display opens; a longer one is refused.
inline constexpr int kLongestWindowSide = 16384;

struct WindowOptions {
  bool fullscreen = false;
  // window size N x (640 x 480); default: the largest that fits, at most 3
  std::optional<int> scale;
  Monitor monitor = Monitor::Colour;
  struct Size {
    int width, height;
  };
  std::optional<Size> size;    // when no scale is given: the size the window had last time
  std::string screenshot_dir;  // where the screenshot key saves; empty: nowhere
  // Told the window's size (out of full screen) and whether it was in full screen, once, when
  // the window closes.
  std::function<void(int width, int height, bool fullscreen)> closed;
};

inline std::string_view monitor_name(Monitor m) {
  for (const MonitorName& n : kMonitorNames)
    if (n.monitor == m) return n.name;
  return kMonitorNames[0].name;
}

inline std::optional<Monitor> parse_monitor(std::string_view name) {
  for (const MonitorName& n : kMonitorNames)
    if (n.name == name) return n.monitor;
  if (name == "color") return Monitor::Colour;
  return std::nullopt;
}

inline Monitor next_monitor(Monitor m) {
  for (std::size_t i = 0; i < kMonitorNames.size(); ++i)
    if (kMonitorNames[i].monitor == m) return kMonitorNames[(i + 1) % kMonitorNames.size()].monitor;
  return Monitor::Colour;
}

}  // namespace dim
