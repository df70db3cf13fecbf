// The run-time message table.
#pragma once

#include <string_view>

#include "machine/errors.h"

namespace dim {

// The text of an error (1 to 255) or a special message (8000h and above). An error number
// without a text of its own reads "Unprintable error".
std::string_view message_text(ErrorCode code);

}  // namespace dim
