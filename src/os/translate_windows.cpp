#include "os/translate.h"

namespace dim::os {

// The Windows program has no message catalogue yet: it speaks English.
void use_message_catalogue(const std::string&) {}

const char* translate(const char* english) { return english; }

}  // namespace dim::os
