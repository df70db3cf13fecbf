// SDL's subsystems are started and stopped from more than one thread here (the window from the
// program's thread, the sound device from its own): SDL counts them without a lock of its own.
#pragma once

#include <SDL.h>

#include <mutex>

namespace dim {

inline std::mutex& sdl_subsystem_mutex() {
  static std::mutex m;
  return m;
}

inline bool init_sdl_subsystem(Uint32 flags) {
  const std::lock_guard lock(sdl_subsystem_mutex());
  return SDL_InitSubSystem(flags) == 0;
}

inline void quit_sdl_subsystem(Uint32 flags) {
  const std::lock_guard lock(sdl_subsystem_mutex());
  SDL_QuitSubSystem(flags);
}

}  // namespace dim
