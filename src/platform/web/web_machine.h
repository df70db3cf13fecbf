// The browser machine: the page's canvas, its keyboard events, the speaker through an audio
// worklet (whose sample clock also clocks the player), and the printer copy as a text the
// player can save. One thread: every wait hands the browser back its event loop until a key,
// a player tick that wakes the program, or the deadline.
#pragma once

#include <memory>

#include "machine/machine.h"

namespace dim {

struct WebOptions {
  int volume = 50;  // 0 to 100
};

std::unique_ptr<Machine> make_web_machine(const WebOptions& options);

}  // namespace dim
