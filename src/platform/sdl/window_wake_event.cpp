/*
 * Queues the set SDL event from any thread, reading the type once.
 */
#include "platform/sdl/window_wake_event.h"

#include <SDL.h>

namespace dim {

void WindowWakeEvent::push() const {
  if (const std::uint32_t type = type_) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
}

}  // namespace dim
