#include "platform/sdl/window_libraries.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "os/environment.h"

namespace dim {

namespace {

namespace fs = std::filesystem;

bool is_set(const char* name) {
  const char* value = os::environment(name);
  return value != nullptr && *value != '\0';
}

// The user's cache folder, after the XDG rules; empty when there is no home to put it in.
fs::path user_cache() {
  const char* cache = os::environment("XDG_CACHE_HOME");
  if (cache != nullptr && fs::path(cache).is_absolute()) return cache;
  const char* home = os::environment("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / ".cache";
  return {};
}

void give_compose_cache() {
  if (is_set("XCOMPOSECACHE")) return;
  const fs::path cache = user_cache();
  if (cache.empty()) return;
  // A cache the user keeps in the home folder, where libX11 looks by itself, stays in use.
  std::error_code error;
  if (const char* home = os::environment("HOME");
      home != nullptr && fs::is_directory(fs::path(home) / ".compose-cache", error))
    return;
  const fs::path folder = cache / "dimmelborg" / "compose";
  if (!fs::is_directory(folder, error)) {
    fs::create_directories(folder, error);
    if (error) return;
    fs::permissions(folder, fs::perms::owner_all, error);  // the user's alone, as libX11 wants
  }
  os::set_environment_default("XCOMPOSECACHE", folder.string());
}

// libdbus connects to DBUS_SESSION_BUS_ADDRESS, else to the user's bus in XDG_RUNTIME_DIR, else
// forks dbus-launch to start one. Where neither is there, no bus answers SDL's screensaver and
// input-method calls: the fork is saved. A bus that is there is used as before.
void no_bus_to_launch() {
  if (is_set("DBUS_SESSION_BUS_ADDRESS")) return;
  std::error_code error;
  if (const char* runtime = os::environment("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime != '\0' && fs::is_socket(fs::path(runtime) / "bus", error))
    return;
  os::set_environment_default("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

}  // namespace

void prepare_window_libraries() {
  give_compose_cache();
  no_bus_to_launch();
}

}  // namespace dim
