#include "os/own_console.h"

namespace dim::os {

// A terminal is never the program's own: whoever started the program reads what it says there.
bool in_console_of_own() { return false; }

void leave_console_of_own() {}

std::string kept_messages() { return {}; }

}  // namespace dim::os
