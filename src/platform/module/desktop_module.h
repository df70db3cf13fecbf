// The desktop's machines, the window and the terminal, are built into a module of their own that
// the program loads only when one of them is asked for. SDL, the sound servers' clients and the
// speech client come in with it, so that a headless run loads none of them.
#pragma once

#include <memory>
#include <string>

#include "machine/machine.h"
#include "platform/machine_options.h"
#include "platform/sdl/window_options.h"
#include "platform/text/text_machine.h"

namespace dim {

// What the module hands the program: its two machine factories, and a message box.
struct DesktopModule {
  // The program and the module share C++ types, so they must come from one build: both are
  // stamped with DIM_MODULE_STAMP, and the program refuses a module with another stamp.
  const char* build;
  std::unique_ptr<Machine> (*make_window_machine)(const MachineOptions& options,
                                                  const WindowOptions& window);
  std::unique_ptr<Machine> (*make_text_machine)(const MachineOptions& options,
                                                const TextOptions& text);
  // Shows a message in a box on the display until the user closes it; false without a display.
  bool (*show_message)(const std::string& title, const std::string& text);
};

// The module's file name, as it is built beside the program and installed.
inline constexpr char kDesktopModuleFile[] = "dimmelborg-desktop.so";
// The one symbol the module exports for the program: a DesktopModule.
inline constexpr char kDesktopModuleEntry[] = "dim_desktop_module";

}  // namespace dim
