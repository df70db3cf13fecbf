// The module's entry: the window's and the terminal's factories. Everything else in the module
// stays private to it (desktop_module.map).
#include "platform/module/desktop_module.h"

#include "platform/sdl/message_box.h"
#include "platform/sdl/sdl_machine.h"
#include "platform/sdl/sound_device.h"
#include "platform/text/text_machine.h"

namespace dim {
namespace {

// The terminal's sound comes out of the desktop's sound device, as the window's does.
std::unique_ptr<Machine> make_text_machine_with_sound(const MachineOptions& options,
                                                      const TextOptions& text) {
  prepare_sound_device();  // before the machine starts its threads
  return make_text_machine(options, text, make_sound_device);
}

}  // namespace
}  // namespace dim

extern "C" const dim::DesktopModule dim_desktop_module = {DIM_MODULE_STAMP, &dim::make_sdl_machine,
                                                          &dim::make_text_machine_with_sound,
                                                          &dim::show_message_box};
