#include "app/desktop_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/module/desktop_module.h"

namespace dim {
namespace {

namespace fs = std::filesystem;

// The module is part of the program, so it is looked for only where the program put it: beside
// the program as built, and where it is installed, relative to the installed program. Never on
// a search path or in the working directory, which could hand the program someone else's code.
std::vector<fs::path> module_places() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path beside = program.parent_path();
  return {beside / kDesktopModuleFile,
          (beside / DIM_MODULE_FROM_PROGRAM / kDesktopModuleFile).lexically_normal()};
}

const DesktopModule& desktop_module() {
  static const DesktopModule* loaded = nullptr;
  if (loaded) return *loaded;
  std::string why;
  for (const fs::path& place : module_places()) {
    std::error_code error;
    if (!fs::exists(place, error)) continue;
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      why = dlerror();
      break;
    }
    const auto* module = static_cast<const DesktopModule*>(dlsym(handle, kDesktopModuleEntry));
    if (!module) {
      why = place.string() + " has no " + kDesktopModuleEntry;
    } else if (std::strcmp(module->build, DIM_MODULE_STAMP) != 0) {
      why = place.string() + " is from another build (" + module->build + ", not " +
            DIM_MODULE_STAMP + ")";
    } else {
      loaded = module;  // kept loaded for the rest of the process
      return *loaded;
    }
    dlclose(handle);
    break;
  }
  if (why.empty()) why = std::string(kDesktopModuleFile) + " is not installed beside the program";
  throw std::runtime_error("the window and the terminal cannot be opened: " + why +
                           " (--headless runs without them)");
}

}  // namespace

std::unique_ptr<Machine> load_window_machine(const MachineOptions& options) {
  return desktop_module().make_window_machine(options);
}

std::unique_ptr<Machine> load_text_machine(const MachineOptions& options, const TextOptions& text) {
  return desktop_module().make_text_machine(options, text);
}

}  // namespace dim
