// Where the program keeps what lasts for a user: the settings file, the remembered window and
// the screenshots, after the XDG base directory rules.
#pragma once

#include <functional>
#include <string>

namespace dim {

struct UserDirs {
  std::string settings_file;   // $XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf
  std::string window_file;     // $XDG_STATE_HOME/dimmelborg/window.conf
  std::string screenshot_dir;  // $XDG_PICTURES_DIR/dimmelborg
};

// `env` looks a variable up (nullptr when unset). A variable that is empty or not an absolute
// path counts as unset. Without HOME the defaults are empty: nothing is read or written there.
// The pictures directory is $XDG_PICTURES_DIR, else the one that user-dirs.dirs in the config
// directory names, else ~/Pictures.
UserDirs user_dirs(const std::function<const char*(const char*)>& env);

// The same with the process's environment; where the system names the user's folders itself
// (Windows), in those: %APPDATA%\dimmelborg\ and the Pictures folder's dimmelborg\.
UserDirs user_dirs();

// How the help names those places for a reader: by the rules that find them where the
// environment decides (XDG), else as the system's folders that user_dirs() uses.
struct UserDirsHelp {
  std::string settings_file;
  std::string screenshot_dir;  // may take two lines of the help, the second indented by 20
};
UserDirsHelp user_dirs_help();

}  // namespace dim
