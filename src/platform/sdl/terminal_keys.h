// Keys from the terminal the program was started from: the final key wait's key when there is
// no window.
#pragma once

#include <optional>
#include <string_view>

#include "machine/keys.h"

namespace dim {

// The key that bytes read from the terminal stand for.
KeyStroke terminal_key(std::string_view bytes);

// Waits up to timeout_ms (-1: without end) for a key on standard input, with the terminal in
// single-key mode meanwhile; readable input on `wake_fd` ends the wait early. The key, if one
// came.
std::optional<KeyStroke> read_terminal_key(int wake_fd, int timeout_ms);

}  // namespace dim
