// What the command line chooses for every machine: the sound, the printer, the key script and
// what the run records. The window's own options are in platform/sdl/window_options.h, the
// terminal's in platform/text/text_machine.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scripts/key_script.h"
#include "platform/scripts/script_stream.h"

namespace dim {

struct MachineOptions {
  bool mute = false;
  int volume = 50;               // 0 to 100
  std::string printer = "-";     // "-": standard output
  std::vector<ScriptItem> keys;  // from --keys or --script
  // A --script read while the program runs, as it arrives (headless); keys is empty then.
  std::shared_ptr<ScriptStream> script;
  std::string screens_dir;  // empty: no screens
  std::string trace_path;   // empty: no trace; "-": standard error
  std::string wav_path;     // empty: no recording
};

}  // namespace dim
