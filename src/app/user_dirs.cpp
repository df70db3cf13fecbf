/*
 * Works out three places, for settings, the remembered window and screenshots, by joining strings;
 * no directory is created or checked here. user_dirs() takes the system's own folders when
 * os::user_folders() gives them, and otherwise hands the process's environment to the overload
 * that applies the XDG rules. There each place falls back from its variable to a default below
 * HOME, and a place with no base stays an empty string.
 */
#include "app/user_dirs.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "os/environment.h"
#include "os/translate.h"
#include "os/user_folders.h"

namespace dim {

namespace {

std::optional<std::string> absolute(const char* v) {
  if (!v || v[0] != '/') return std::nullopt;
  return std::string(v);
}

// XDG_PICTURES_DIR="$HOME/Bilder" in user-dirs.dirs: a path in double quotes, absolute or
// starting with $HOME/.
std::optional<std::string> pictures_of_user_dirs(const std::string& file, const std::string& home) {
  // A file that cannot be opened ends the loop at once, so it counts as naming no directory.
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    // The key must start the line, so indented or commented lines are passed over. The first line
    // that matches decides: if its path is unusable, later ones are not tried.
    if (line.rfind(kKey, 0) != 0) continue;
    const std::size_t end = line.find('"', kKey.size());
    if (end == std::string::npos) return std::nullopt;
    std::string path = line.substr(kKey.size(), end - kKey.size());
    if (path.rfind("$HOME/", 0) == 0) {
      if (home.empty()) return std::nullopt;
      // Dropping the five characters of $HOME keeps the slash: with home /home/u, "$HOME/Bilder"
      // becomes /home/u/Bilder.
      path = home + path.substr(5);
    }
    if (path.empty() || path[0] != '/') return std::nullopt;
    return path;
  }
  return std::nullopt;
}

}  // namespace

UserDirs user_dirs(const std::function<const char*(const char*)>& env) {
  const std::string home = absolute(env("HOME")).value_or("");
  const auto base = [&](const char* name, const char* below_home) -> std::string {
    if (auto v = absolute(env(name))) return *v;
    // Without this test an empty home would give "/.config", a directory at the root.
    return home.empty() ? "" : home + below_home;
  };
  UserDirs d;
  const std::string config = base("XDG_CONFIG_HOME", "/.config");
  const std::string state = base("XDG_STATE_HOME", "/.local/state");
  if (!config.empty()) d.settings_file = config + "/dimmelborg/dimmelborg.conf";
  if (!state.empty()) d.window_file = state + "/dimmelborg/window.conf";
  std::optional<std::string> pictures = absolute(env("XDG_PICTURES_DIR"));
  // Needs only the config directory, so an absolute path in user-dirs.dirs counts even without
  // HOME.
  if (!pictures && !config.empty())
    pictures = pictures_of_user_dirs(config + "/user-dirs.dirs", home);
  if (!pictures && !home.empty()) pictures = home + "/Pictures";
  if (pictures) d.screenshot_dir = *pictures + "/dimmelborg";
  return d;
}

UserDirs user_dirs() {
  // Where the system names the user's folders itself (Windows: %APPDATA% and Pictures).
  if (const auto folders = os::user_folders()) {
    UserDirs d;
    d.settings_file = folders->application_data + "\\dimmelborg\\dimmelborg.conf";
    d.window_file = folders->application_data + "\\dimmelborg\\window.conf";
    d.screenshot_dir = folders->pictures + "\\dimmelborg";
    return d;
  }
  return user_dirs(os::environment);
}

UserDirsHelp user_dirs_help() {
  // The same test as in user_dirs(), so that the help names the places really used.
  if (os::user_folders())
    return {"%APPDATA%\\dimmelborg\\dimmelborg.conf", tr("Pictures\\dimmelborg")};
  return {"$XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf",
          tr("$XDG_PICTURES_DIR/dimmelborg\n                    (or ~/Pictures/dimmelborg)")};
}

}  // namespace dim
