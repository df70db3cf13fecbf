// The desktop machine: a window with the 640x200 raster, the keyboard, the speaker through the
// sound device (which also clocks the player), the terminal and the printer.
#pragma once

#include <memory>

#include "machine/machine.h"
#include "platform/machine_options.h"
#include "platform/sdl/window_options.h"

namespace dim {

// Throws std::runtime_error when the trace, the screens directory or the WAV file cannot be set
// up. A missing display or sound device is no error: open_display() then fails, and the
// player's clock runs on the system's monotonic clock.
std::unique_ptr<Machine> make_sdl_machine(const MachineOptions& options,
                                          const WindowOptions& window);

}  // namespace dim
