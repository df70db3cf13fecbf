#include "os/error_words.h"

namespace dim::os {

// The C library's words are in the locale's character set already, as the messages are.
std::error_code in_own_words(const std::error_code& error) { return error; }

}  // namespace dim::os
