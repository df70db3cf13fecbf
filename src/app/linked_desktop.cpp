// The Windows program has its window and terminal linked in: one file that runs from any
// folder, with no module to find, load or match to its build.
#include "app/desktop_loader.h"
#include "platform/module/desktop_module.h"

extern "C" const dim::DesktopModule dim_desktop_module;

namespace dim {

std::unique_ptr<Machine> load_window_machine(const MachineOptions& options,
                                             const WindowOptions& window) {
  return dim_desktop_module.make_window_machine(options, window);
}

std::unique_ptr<Machine> load_text_machine(const MachineOptions& options, const TextOptions& text) {
  return dim_desktop_module.make_text_machine(options, text);
}

bool show_desktop_message(const std::string& title, const std::string& text) {
  return dim_desktop_module.show_message(title, text);
}

}  // namespace dim
