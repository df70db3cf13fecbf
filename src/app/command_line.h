// The command line: the options, read into what the machine and the run need.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/machine_options.h"
#include "platform/sdl/window_options.h"
#include "platform/text/text_machine.h"

namespace dim {

struct CommandLine {
  MachineOptions machine;
  WindowOptions window;
  bool headless = false;
  // --text: the text machine; without a form (auto) the screen form when standard output is a
  // terminal, else the lines form.
  bool text = false;
  std::optional<TextForm> text_form;
  bool form_feed = false;
  bool speak = false;
  std::string config_file;  // --config: read this settings file instead of the default one
  bool no_config = false;   // --no-config: read none
  // Which of the options that the settings file can set the command line set itself.
  struct Given {
    bool scale = false, fullscreen = false, volume = false, mute = false, printer = false,
         monitor = false;
  } given;
};

// The window's keys, as --help and the manual page list them.
extern const char* const kWindowKeysHelp;

inline constexpr int kBadCommandLine = 2;

// Reads argv into `out`. Returns the exit status when the program ends at once: 0 after --help
// or --version (their text on `out_text`), kBadCommandLine for a bad option or value or a
// malformed key script (one line naming it on `err_text`). std::nullopt: run the program.
std::optional<int> parse_command_line(int argc, const char* const* argv, CommandLine& out,
                                      std::ostream& out_text, std::ostream& err_text);

}  // namespace dim
