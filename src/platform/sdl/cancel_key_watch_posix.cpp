// X11 and Wayland name Ctrl+Pause Break in SDL's key events themselves.
#include "platform/sdl/cancel_key_watch.h"

namespace dim {

CancelKeyWatch::CancelKeyWatch(std::uint32_t event_type) : event_type_(event_type) {}
CancelKeyWatch::~CancelKeyWatch() = default;

}  // namespace dim
