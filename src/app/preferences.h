// What lasts from one run to the next, put together with the command line: the settings file
// fills in what the command line left open, and the remembered window what both left open.
#pragma once

#include <iosfwd>
#include <optional>

#include "app/command_line.h"
#include "app/settings.h"
#include "app/user_dirs.h"

namespace dim {

// Fills in `cl` from the settings and the remembered window: the command line wins over the
// settings file, the settings file over the remembered window.
void apply_preferences(CommandLine& cl, const Settings& settings,
                       const std::optional<WindowState>& window);

// Reads what applies to this run and fills in `cl`, and has the window remembered when it
// closes. With --headless only a file named by --config is read; the window is remembered only
// for the window (neither --headless nor --text). A remembered window larger than the display
// opens is left out, with a note on `err`. Returns kBadCommandLine after reporting a bad
// settings file on `err`.
std::optional<int> load_preferences(CommandLine& cl, const UserDirs& dirs, std::ostream& err);

}  // namespace dim
