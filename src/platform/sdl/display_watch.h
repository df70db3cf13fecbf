// The display server going away under the window.
//
// Xlib's own handler for a broken connection prints a line and exits the process on the spot,
// from inside whatever call noticed it: the trace, the WAV file and the pictures would be left
// unfinished. Watched, the loss is only noted and the window's wait woken, so that the machine
// ends the run itself (Xlib's calls on a broken connection return at once from then on).
#pragma once

#include <SDL.h>

#include "os/wakeup.h"
#include "platform/sdl/window_wake_event.h"

namespace dim {

// Every connection to the X display server is watched from its opening; this names the
// wake-up to use when one breaks: its window event stops (SDL would send it through the broken
// connection) and it is woken.
void watch_display(os::Wakeup& wakeup, WindowWakeEvent& event);

// True once the watched display connection has broken.
bool display_lost();

}  // namespace dim
