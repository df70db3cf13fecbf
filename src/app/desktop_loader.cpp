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
#include "os/translate.h"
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
  throw std::runtime_error(tr(
      "the window and the terminal cannot be opened: {1} (--headless runs without them)", {why}));
}

// What is wrong with the bytes of the module's file, if they are not the module this program was
// built with: the same size and the same digest. Anything else (a truncated file, one built from
// other sources) is refused before any of its code can run, as loading runs its constructors.
std::string refusal(const fs::path& path, std::string_view bytes) {
  const std::string file = path.string();
  if (bytes.size() > kDesktopModuleSize)
    return tr("{1} is not the module of this program (it is larger)", {file});
  if (bytes.size() < kDesktopModuleSize)
    return tr("{1} is not the module of this program (it is smaller)", {file});
  if (sha256_hex(bytes) != kDesktopModuleSha256)
    return tr("{1} is not the module of this program (its SHA-256 digest differs)", {file});
  return {};
}

const DesktopModule& load_module() {
  const auto path = module_path();
  if (!path) cannot_open(tr("{1} is not installed beside the program", {kDesktopModuleFile}));
  os::Module loaded(*path, kDesktopModuleSize, [&](std::string_view bytes) {
    return refusal(*path, bytes);
  });  // unloaded again when refused
  if (!loaded.loaded()) cannot_open(loaded.error());
  const auto* module = static_cast<const DesktopModule*>(loaded.symbol(kDesktopModuleEntry));
  std::string why;
  if (!module) {
    why = tr("{1} has no {2}", {path->string(), kDesktopModuleEntry});
  } else if (std::strcmp(module->build, DIM_MODULE_STAMP) != 0) {
    why = tr("{1} is from another build ({2}, not {3})",
             {path->string(), module->build, DIM_MODULE_STAMP});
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

bool show_desktop_message(const std::string& title, const std::string& text) {
  try {
    return desktop_module().show_message(title, text);
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace dim
