// The final key wait's key from the terminal the program was started from, when there is no
// window to type it into.
#pragma once

#include <optional>
#include <string_view>

#include "machine/keys.h"
#include "os/wakeup.h"

namespace dim {

// The key that bytes read at once from the terminal stand for (the first, if they hold several).
// The terminal's line settings are left as they were, so Enter arrives as a line feed.
std::optional<KeyStroke> final_key(std::string_view bytes);

// Waits up to timeout_ms (-1: without end) for a key on standard input, with the terminal taking
// single keys meanwhile; a wake ends the wait early. The key, if one came. `ended` is set once
// standard input has ended: there is nothing more to wait for there.
std::optional<KeyStroke> read_final_key(const os::Wakeup& wakeup, int timeout_ms, bool& ended);

}  // namespace dim
