#include "app/desktop_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/module/desktop_module.h"

namespace dim {
namespace {

namespace fs = std::filesystem;

// The module is part of the program, so it is looked for only where the program put it: beside
// the program as built, and where it is installed, relative to the installed program. Never on
// a search path or in the working directory, which could hand the program someone else's code.
std::optional<fs::path> module_path() {
  std::error_code error;
  const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return std::nullopt;
  for (const fs::path& place :
       {beside / kDesktopModuleFile,
        (beside / DIM_MODULE_FROM_PROGRAM / kDesktopModuleFile).lexically_normal()})
    if (fs::exists(place, error)) return place;
  return std::nullopt;
}

[[noreturn]] void cannot_open(const std::string& why) {
  throw std::runtime_error("the window and the terminal cannot be opened: " + why +
                           " (--headless runs without them)");
}

const DesktopModule& load_module() {
  const auto path = module_path();
  if (!path) cannot_open(std::string(kDesktopModuleFile) + " is not installed beside the program");
  void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) cannot_open(dlerror());
  const auto* module = static_cast<const DesktopModule*>(dlsym(handle, kDesktopModuleEntry));
  std::string why;
  if (!module) {
    why = path->string() + " has no " + kDesktopModuleEntry;
  } else if (std::strcmp(module->build, DIM_MODULE_STAMP) != 0) {
    why = path->string() + " is from another build (" + module->build + ", not " +
          DIM_MODULE_STAMP + ")";
  } else {
    return *module;  // kept loaded for the rest of the process
  }
  dlclose(handle);
  cannot_open(why);
}

// Loaded once; a failure is tried again the next time (and reported again).
const DesktopModule& desktop_module() {
  static const DesktopModule& module = load_module();
  return module;
}

}  // namespace

std::unique_ptr<Machine> load_window_machine(const MachineOptions& options,
                                             const WindowOptions& window) {
  return desktop_module().make_window_machine(options, window);
}

std::unique_ptr<Machine> load_text_machine(const MachineOptions& options, const TextOptions& text) {
  return desktop_module().make_text_machine(options, text);
}

}  // namespace dim
