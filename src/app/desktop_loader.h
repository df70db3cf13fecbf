// The window and terminal machines, from the desktop module (platform/module/desktop_module.h),
// loaded the first time one is asked for.
#pragma once

#include <memory>
#include <string>

#include "machine/machine.h"
#include "platform/machine_options.h"
#include "platform/sdl/window_options.h"
#include "platform/text/text_machine.h"

namespace dim {

// Both throw std::runtime_error, naming the module, when it cannot be found or loaded (SDL
// missing, say) or comes from another build; otherwise as the machines' own factories do.
std::unique_ptr<Machine> load_window_machine(const MachineOptions& options,
                                             const WindowOptions& window);
std::unique_ptr<Machine> load_text_machine(const MachineOptions& options, const TextOptions& text);
// A message in a box on the display (through the module); false when it cannot be shown: no
// display, or no module.
bool show_desktop_message(const std::string& title, const std::string& text);

}  // namespace dim
