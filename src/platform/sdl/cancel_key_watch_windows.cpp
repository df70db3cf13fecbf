#include <SDL.h>
#include <SDL_system.h>

#include "os/key_messages.h"
#include "platform/sdl/cancel_key_watch.h"

namespace dim {

namespace {

// Called for each message SDL takes from the queue, before SDL turns it into its events: the
// event pushed here comes before the key event.
void SDLCALL on_message(void* event_type, void*, unsigned message, Uint64 w_param, Sint64) {
  const os::CancelKey key = os::cancel_key_message(message, w_param);
  if (key == os::CancelKey::None) return;
  SDL_Event e{};
  e.type = *static_cast<const std::uint32_t*>(event_type);
  e.user.code = key == os::CancelKey::Down ? 1 : 0;
  SDL_PushEvent(&e);
}

}  // namespace

CancelKeyWatch::CancelKeyWatch(std::uint32_t event_type) : event_type_(event_type) {
  if (event_type_ != 0) SDL_SetWindowsMessageHook(&on_message, &event_type_);
}

CancelKeyWatch::~CancelKeyWatch() {
  if (event_type_ != 0) SDL_SetWindowsMessageHook(nullptr, nullptr);
}

}  // namespace dim
