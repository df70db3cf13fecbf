// The window's icon: the key of the victory in the sizes a desktop shows it at (the small ones
// filled, as a line a pixel wide would not be seen), made at build time by tools/icongen.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

namespace dim {

struct WindowIcon {
  int size;                     // size x size pixels
  const std::uint32_t* pixels;  // row by row, each pixel 0xRRGGBBAA
};

inline constexpr std::size_t kWindowIconCount = 6;
// 16, 24, 32, 48, 64 and 128 pixels, smallest first.
extern const std::array<WindowIcon, kWindowIconCount> kWindowIcons;

// Gives the window its icon: every size where the display takes several (X11's _NET_WM_ICON),
// else the 64-pixel one.
void set_window_icon(SDL_Window* window);

}  // namespace dim
