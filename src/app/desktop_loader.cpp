#include "app/desktop_loader.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/desktop_module_digest.h"  // generated in the build tree from the module as built
#include "app/sha256.h"
#include "os/module.h"
#include "platform/module/desktop_module.h"

namespace dim {
namespace {

namespace fs = std::filesystem;

// The module is part of the program, so it is looked for only where the program put it: beside
// the program as built, and where it is installed, relative to the installed program. Never on
// a search path or in the working directory, which could hand the program someone else's code.
std::optional<fs::path> module_path() {
  const std::optional<fs::path> folder = os::program_folder();
  if (!folder) return std::nullopt;
  const fs::path& beside = *folder;
  std::error_code error;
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

// What is wrong with the bytes of the module's file, if they are not the module this program was
// built with: the same size and the same digest. Anything else (a truncated file, one built from
// other sources) is refused before any of its code can run, as loading runs its constructors.
std::string refusal(const fs::path& path, std::string_view bytes) {
  const std::string not_ours = path.string() + " is not the module of this program";
  if (bytes.size() > kDesktopModuleSize) return not_ours + " (it is larger)";
  if (bytes.size() < kDesktopModuleSize) return not_ours + " (it is smaller)";
  if (sha256_hex(bytes) != kDesktopModuleSha256) return not_ours + " (its SHA-256 digest differs)";
  return {};
}

const DesktopModule& load_module() {
  const auto path = module_path();
  if (!path) cannot_open(std::string(kDesktopModuleFile) + " is not installed beside the program");
  os::Module loaded(*path, kDesktopModuleSize, [&](std::string_view bytes) {
    return refusal(*path, bytes);
  });  // unloaded again when refused
  if (!loaded.loaded()) cannot_open(loaded.error());
  const auto* module = static_cast<const DesktopModule*>(loaded.symbol(kDesktopModuleEntry));
  std::string why;
  if (!module) {
    why = path->string() + " has no " + kDesktopModuleEntry;
  } else if (std::strcmp(module->build, DIM_MODULE_STAMP) != 0) {
    why = path->string() + " is from another build (" + module->build + ", not " +
          DIM_MODULE_STAMP + ")";
  } else {
    loaded.keep();  // for the rest of the process
    return *module;
  }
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
