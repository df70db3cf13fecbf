#include "app/program.h"

#include <exception>
#include <iostream>

#include "app/desktop_loader.h"
#include "app/preferences.h"
#include "console/screen.h"
#include "game/game.h"
#include "machine/errors.h"
#include "os/standard_streams.h"
#include "platform/headless/headless_machine.h"
#include "platform/scripts/key_script.h"

namespace dim {

void prepare_standard_streams() { os::binary_standard_streams(); }

std::unique_ptr<Machine> make_machine(const CommandLine& command_line) {
  if (command_line.text) {
    TextOptions text;
    text.form = command_line.text_form.value_or(
        os::is_terminal(os::StandardStream::Output) ? TextForm::Screen : TextForm::Lines);
    text.form_feed = command_line.form_feed;
    text.speak = command_line.speak;
    return load_text_machine(command_line.machine, text);
  }
  if (command_line.headless) return make_headless_machine(command_line.machine);
  os::leave_console_of_own();
  return load_window_machine(command_line.machine, command_line.window);
}

int run_on(Machine& machine) {
  Runtime runtime(machine);
  int status = 0;
  try {
    status = runtime.run();
  } catch (const MachineStop& stop) {
    runtime.player.stop_player();
    try {
      if (runtime.screen.state.mode == kGraphicsMode) machine.close_display();
    } catch (const std::exception&) {
      // The last picture cannot be written either: the stop is what to report.
    }
    std::cerr << "dimmelborg: " << stop.message << "\n";
    status = stop.exit_status;
  } catch (const KeyScriptError& e) {  // a script read as it arrives turned out malformed
    runtime.player.stop_player();
    std::cerr << "dimmelborg: --script: " << e.what() << "\n";
    status = kBadCommandLine;
  } catch (const std::exception& e) {  // the machine could not record (a full disk, say)
    runtime.player.stop_player();
    std::cerr << "dimmelborg: " << e.what() << "\n";
    return 1;
  }
  try {
    machine.finish();
  } catch (const std::exception& e) {
    std::cerr << "dimmelborg: " << e.what() << "\n";
    return 1;
  }
  return status;
}

int run_program(const CommandLine& given) {
  CommandLine command_line = given;
  if (const auto status = load_preferences(command_line, user_dirs(), std::cerr)) return *status;
  std::unique_ptr<Machine> machine;
  try {
    machine = make_machine(command_line);
  } catch (const std::exception& e) {
    // A file to record into that cannot be written, or a desktop module that cannot be loaded:
    // found before the window opens.
    std::cerr << "dimmelborg: " << e.what() << "\n";
    return 1;
  }
  // A printer copy into a pipe whose reader has gone is a device error, not the end of the
  // process.
  os::ignore_broken_pipe();
  return run_on(*machine);
}

}  // namespace dim
