#include "platform/sdl/window_icon.h"

#include <SDL_syswm.h>

#include <vector>

#include "os/module.h"

namespace dim {

namespace {

const WindowIcon& icon_of_size(int size) {
  for (const WindowIcon& icon : kWindowIcons)
    if (icon.size == size) return icon;
  return kWindowIcons.back();
}

#if defined(SDL_VIDEO_DRIVER_X11)

// SDL gives an X11 window one picture; the window manager and the task bar choose from all that
// _NET_WM_ICON holds, so the small filled ones are added to it here. The X library is SDL's.
void set_every_size(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  os::Module x11("libX11.so.6");
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using ChangeProperty =
      int (*)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
  const auto intern = reinterpret_cast<InternAtom>(const_cast<void*>(x11.symbol("XInternAtom")));
  const auto change =
      reinterpret_cast<ChangeProperty>(const_cast<void*>(x11.symbol("XChangeProperty")));
  if (intern == nullptr || change == nullptr) return;
  // Each picture as its width, its height and its pixels in 0xAARRGGBB, every value a long (the
  // X library's form of a property of 32-bit values).
  std::vector<unsigned long> data;
  for (const WindowIcon& icon : kWindowIcons) {
    data.push_back(static_cast<unsigned long>(icon.size));
    data.push_back(static_cast<unsigned long>(icon.size));
    const auto n = static_cast<std::size_t>(icon.size) * static_cast<std::size_t>(icon.size);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t rgba = icon.pixels[i];
      data.push_back((rgba & 0xFFu) << 24 | rgba >> 8);
    }
  }
  Display* display = info.info.x11.display;
  const Atom property = intern(display, "_NET_WM_ICON", False);
  const Atom cardinal = intern(display, "CARDINAL", False);
  change(display, info.info.x11.window, property, cardinal, 32, PropModeReplace,
         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  x11.keep();  // SDL's own, loaded before and after
}

#else

void set_every_size(SDL_Window*) {}

#endif

}  // namespace

void set_window_icon(SDL_Window* window) {
  const WindowIcon& icon = icon_of_size(64);
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(
          const_cast<std::uint32_t*>(icon.pixels), icon.size, icon.size, 32, icon.size * 4,
          0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu)) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
  set_every_size(window);
}

}  // namespace dim
