/*
 * Reads the settings file, then the remembered window, and merges both into the CommandLine, whose
 * `given` flags mark the values that must not be overwritten. A bad settings file ends
 * load_preferences before it has changed `cl`; otherwise it sets the callback that saves the
 * window for the next run, and leaves the merging to apply_preferences.
 */
#include "app/preferences.h"

#include <iostream>
#include <ostream>
#include <string>

#include "os/translate.h"

namespace dim {

void apply_preferences(CommandLine& cl, const Settings& settings,
                       const std::optional<WindowState>& window) {
  MachineOptions& m = cl.machine;
  WindowOptions& w = cl.window;
  const CommandLine::Given& given = cl.given;
  if (!given.scale && settings.scale) w.scale = settings.scale;
  if (!given.fullscreen && settings.fullscreen) w.fullscreen = *settings.fullscreen;
  if (!given.volume && settings.volume) m.volume = *settings.volume;
  if (!given.mute && settings.mute) m.mute = *settings.mute;
  if (!given.printer && settings.printer) m.printer = *settings.printer;
  if (!given.monitor && settings.monitor) w.monitor = *settings.monitor;
  if (!window) return;
  // A scale from either source outranks the remembered size, while fullscreen is decided apart:
  // with scale = 3 in the file and 1280x800 fullscreen remembered, the size is dropped and
  // fullscreen kept.
  if (!given.scale && !settings.scale) w.size = {window->width, window->height};
  if (!given.fullscreen && !settings.fullscreen) w.fullscreen = window->fullscreen;
}

std::optional<int> load_preferences(CommandLine& cl, const UserDirs& dirs, std::ostream& err) {
  Settings settings;
  try {
    // A file named by --config must exist, and is read even if `no_config` is set; the default one
    // may be missing.
    if (!cl.config_file.empty()) settings = read_settings(cl.config_file, true);
    else if (!cl.no_config && !cl.headless && !dirs.settings_file.empty())
      settings = read_settings(dirs.settings_file, false);
  } catch (const SettingsError& e) {
    err << "dimmelborg: " << e.what() << "\n";
    return kBadCommandLine;
  }
  std::optional<WindowState> remembered;
  const bool window = !cl.headless && !cl.text;
  if (window && !dirs.window_file.empty()) {
    std::string note;
    remembered = read_window_state(dirs.window_file, &note);
    if (!note.empty()) err << "dimmelborg: " << note << "\n";
    if (remembered &&
        (remembered->width > kLongestWindowSide || remembered->height > kLongestWindowSide)) {
      // It would stop every start: forgotten, and written anew when this window closes.
      err << "dimmelborg: " << dirs.window_file << ": "
          << tr("the remembered window, {1}x{2}, is larger than a window can be; the default "
                "size is used",
                {std::to_string(remembered->width), std::to_string(remembered->height)})
          << "\n";
      // This drops the remembered fullscreen too, as apply_preferences then returns early.
      remembered.reset();
    }
    // Copied into the callback, which runs after this function has returned, when `dirs` may be
    // gone.
    const std::string path = dirs.window_file;
    // Told on standard error itself: the window closes long after `err` was given.
    cl.window.closed = [path](int width, int height, bool fullscreen) {
      if (const std::error_code error = save_window_state(path, {width, height, fullscreen}))
        std::cerr << "dimmelborg: "
                  << tr("cannot remember the window in {1}: {2}", {path, error.message()}) << "\n";
    };
  }
  if (window) cl.window.screenshot_dir = dirs.screenshot_dir;
  apply_preferences(cl, settings, remembered);
  return std::nullopt;
}

}  // namespace dim
