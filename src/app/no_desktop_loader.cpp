// The node build of the program has the headless machine only: asked for a window or a
// terminal, it says so.
#include <stdexcept>

#include "app/desktop_loader.h"

namespace dim {

std::unique_ptr<Machine> load_window_machine(const MachineOptions&, const WindowOptions&) {
  throw std::runtime_error("this build has no window: run it with --headless");
}

std::unique_ptr<Machine> load_text_machine(const MachineOptions&, const TextOptions&) {
  throw std::runtime_error("this build has no terminal: run it with --headless");
}

bool show_desktop_message(const std::string&, const std::string&) { return false; }

}  // namespace dim
