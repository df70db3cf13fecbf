#include "platform/sdl/display_watch.h"

#include <SDL_syswm.h>

#include <atomic>

#include "os/module.h"

namespace dim {

namespace {

std::atomic<bool> g_lost{false};
std::atomic<os::Wakeup*> g_wakeup{nullptr};
std::atomic<WindowWakeEvent*> g_wake_event{nullptr};

}  // namespace

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Called by Xlib in place of exit() once a connection has broken: returning lets the event
// pump return to the machine, which ends the run.
void go_on_after_broken_connection(Display*, void*) {}

// Called by Xlib when a connection breaks: notes it instead of printing, and ends SDL's wait
// for events, which would otherwise go on polling the dead connection. Only the first loss
// pushes an event: pushing one wakes SDL through its second connection, which may break in
// turn and come back here.
int note_broken_connection(Display*) {
  if (g_lost.exchange(true)) return 0;
  if (os::Wakeup* w = g_wakeup) {
    if (WindowWakeEvent* event = g_wake_event) event->set(0);  // from now on to the pipe alone
    w->wake();
  }
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
  return 0;
}

}  // namespace

}  // namespace dim

// Every connection to the display server is opened through here, ahead of Xlib, so that each
// goes on after it breaks (SDL opens a second one of its own for wake-ups, which a wake-up
// pushed after the loss may be the first to find broken). Xlib before 1.7 has no exit handler:
// then Xlib's own ending stays.
extern "C" Display* XOpenDisplay(const char* name) {
  using Open = Display* (*)(const char*);
  using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  static const auto real = reinterpret_cast<Open>(dim::os::next_definition("XOpenDisplay"));
  static const auto set_exit_handler =
      reinterpret_cast<SetExitHandler>(dim::os::next_definition("XSetIOErrorExitHandler"));
  static const auto set_handler =
      reinterpret_cast<SetHandler>(dim::os::next_definition("XSetIOErrorHandler"));
  if (real == nullptr) return nullptr;
  Display* display = real(name);
  if (display != nullptr && set_exit_handler != nullptr && set_handler != nullptr) {
    set_handler(&dim::note_broken_connection);
    set_exit_handler(display, &dim::go_on_after_broken_connection, nullptr);
  }
  return display;
}

namespace dim {

#endif

void watch_display(os::Wakeup& wakeup, WindowWakeEvent& event) {
  g_wake_event = &event;
  g_wakeup = &wakeup;
}

bool display_lost() { return g_lost; }

}  // namespace dim
