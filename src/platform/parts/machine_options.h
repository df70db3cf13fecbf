// What the command line chooses for the machine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/parts/key_script.h"
#include "platform/parts/monitor.h"
#include "platform/parts/script_stream.h"

namespace dim {

struct MachineOptions {
  bool fullscreen = false;
  std::optional<int>
      scale;  // window size N x (640 x 480); default: the largest that fits, at most 3
  bool mute = false;
  int volume = 50;               // 0 to 100
  std::string printer = "-";     // "-": standard output
  std::vector<ScriptItem> keys;  // from --keys or --script
  // A --script read while the program runs, as it arrives (headless); keys is empty then.
  std::shared_ptr<ScriptStream> script;
  std::string screens_dir;  // empty: no screens
  std::string trace_path;   // empty: no trace; "-": standard error
  std::string wav_path;     // empty: no recording

  // The desktop window only.
  Monitor monitor = Monitor::Colour;
  struct Size {
    int width, height;
  };
  std::optional<Size> window_size;  // when no scale is given: the size the window had last time
  std::string screenshot_dir;       // where the screenshot key saves; empty: nowhere
  // Told the window's size (out of full screen) and whether it was in full screen, once, when
  // the window closes.
  std::function<void(int width, int height, bool fullscreen)> window_closed;
};

}  // namespace dim
