// The system's own key messages, for what a window library leaves out of its key events.
#pragma once

#include <cstdint>

namespace dim::os {

enum class CancelKey : std::uint8_t { None, Down, Up };

// Whether a window message (as a window library's message hook passes it on) is the press or
// the release of the system's Cancel key, which Ctrl with Pause or with Scroll Lock types. None
// where the system has no such messages.
CancelKey cancel_key_message(unsigned message, std::uint64_t w_param);

}  // namespace dim::os
