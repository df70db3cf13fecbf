// The window system's keys come to the window library alone here.
#include "os/key_messages.h"

namespace dim::os {

CancelKey cancel_key_message(unsigned, std::uint64_t) { return CancelKey::None; }

}  // namespace dim::os
