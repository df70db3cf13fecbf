// The frame's console output (the error report, "*Break*", the last key's prompt) echoed to the
// terminal the program was started from, for a machine whose screen is not that terminal.
#pragma once

#include <cstdint>

namespace dim {

// One character of code page 437 to standard error in UTF-8; CR LF is the console's line end,
// the terminal wants LF alone.
void echo_to_terminal(std::uint8_t cp437);

}  // namespace dim
