#include "platform/sdl/display_watch.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace dim {

namespace {

std::atomic<bool> g_lost{false};
std::atomic<Wakeup*> g_wakeup{nullptr};

#if defined(SDL_VIDEO_DRIVER_X11)

using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
Display* g_watched = nullptr;

// Called by Xlib after the handler below, in place of exit(): returning lets the event pump
// return to the machine, which ends the run.
void go_on_after_broken_connection(Display*, void*) {}

// Called by Xlib when a connection breaks: notes it instead of printing. On the window's own
// connection the exit handler above lets the program go on; SDL keeps a second connection of
// its own (for wake-ups), on which Xlib exits after this returns: the player is told why.
int note_broken_connection(Display* display) {
  g_lost = true;
  if (display != g_watched) {
    const char text[] = "dimmelborg: lost the connection to the display; the program ends\n";
    std::fwrite(text, 1, sizeof text - 1, stderr);
    return 0;
  }
  if (Wakeup* w = g_wakeup) {
    w->set_event(0);  // from now on a wake goes to the pipe alone
    w->wake();
  }
  // SDL's wait for events would go on polling the dead connection: an event ends it.
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
  return 0;
}

#endif

}  // namespace

void watch_display(SDL_Window* window, Wakeup& wakeup) {
  g_wakeup = &wakeup;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // SDL has loaded Xlib itself; the handlers are set through the library it loaded. Without
  // the exit handler (an Xlib before 1.7) Xlib would exit after any handler: leave its own.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto set_handler = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  const auto set_exit_handler =
      reinterpret_cast<SetIOErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
  if (set_handler != nullptr && set_exit_handler != nullptr) {
    g_watched = info.info.x11.display;
    set_exit_handler(g_watched, &go_on_after_broken_connection, nullptr);
    set_handler(&note_broken_connection);
  }
  dlclose(xlib);  // SDL keeps its own reference
#else
  (void)window;
#endif
}

bool display_lost() { return g_lost; }

}  // namespace dim
