#include "app/program.h"

#include <exception>
#include <iostream>
#include <sstream>
#include <string_view>

#include "app/desktop_loader.h"
#include "app/preferences.h"
#include "console/screen.h"
#include "game/game.h"
#include "machine/errors.h"
#include "os/environment.h"
#include "os/own_console.h"
#include "os/standard_streams.h"
#include "os/translate.h"
#include "platform/headless/headless_machine.h"
#include "platform/scripts/key_script.h"

namespace dim {

void open_standard_streams() { os::open_closed_standard_streams(); }

void prepare_standard_streams() { os::binary_standard_streams(); }

namespace {

// Without a form asked for, the screen form needs a terminal to show it and one to type on;
// otherwise the lines form plays.
// A dumb terminal cannot place its cursor: it is written lines.
TextForm chosen_text_form(const CommandLine& command_line) {
  if (command_line.text_form) return *command_line.text_form;
  const char* term = os::environment("TERM");
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  return os::is_terminal(os::StandardStream::Output) &&
                 os::is_terminal(os::StandardStream::Input) && !dumb
             ? TextForm::Screen
             : TextForm::Lines;
}

TextInk text_ink(Monitor monitor) {
  switch (monitor) {
    case Monitor::Green: return TextInk::Green;
    case Monitor::Amber: return TextInk::Amber;
    case Monitor::White: return TextInk::White;
    case Monitor::Colour: break;
  }
  return TextInk::Colours;
}

}  // namespace

std::unique_ptr<Machine> make_machine(const CommandLine& command_line) {
  if (command_line.text) {
    TextOptions text;
    text.form = chosen_text_form(command_line);
    text.form_feed = command_line.form_feed;
    text.speak = command_line.speak;
    text.ink = text_ink(command_line.window.monitor);
    return load_text_machine(command_line.machine, text);
  }
  if (command_line.headless) return make_headless_machine(command_line.machine);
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

namespace {

// Whether what the program says on standard error goes unread: it goes elsewhere than a
// terminal (to a log, from the desktop's menu), or to a console of the program's own.
bool messages_unread() {
  return !os::is_terminal(os::StandardStream::Error) || os::in_console_of_own();
}

// A run that opens a window and is not driven by a program: somebody may be there to click a
// message box away, and nobody else reads what it says.
bool played_at_the_window(const CommandLine& command_line) {
  const bool scripted =
      !command_line.machine.keys.empty() || command_line.machine.script != nullptr;
  return !command_line.headless && !command_line.text && !scripted;
}

// `settings_failed` when the settings file stopped the run (and said why already).
int play(const CommandLine& given, bool messages_shown, bool& settings_failed) {
  CommandLine command_line = given;
  std::ostringstream said;
  const auto status = load_preferences(command_line, user_dirs(), said);
  std::cerr << said.str() << std::flush;
  if (status) {
    // A bad settings file stops a start from the desktop's menu, where nobody reads standard
    // error: the window that would have opened shows the message in a box instead. A run with
    // a key script is driven by a program, which reads standard error and has nobody to click.
    if (messages_shown) show_desktop_message("Dimmelborg", said.str());
    settings_failed = true;
    return *status;
  }
  if (command_line.text && chosen_text_form(command_line) == TextForm::Screen &&
      !os::is_terminal(os::StandardStream::Input)) {
    // Its keys would come from a pipe or a file it cannot read as a keyboard.
    std::cerr << "dimmelborg: "
              << tr("--text=screen needs a terminal on standard input; --text=lines plays with "
                    "keys from a pipe")
              << "\n";
    return kBadCommandLine;
  }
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

}  // namespace

int run_program(const CommandLine& command_line) {
  const bool at_the_window = played_at_the_window(command_line);
  const bool messages_shown = at_the_window && messages_unread();
  // Started from Explorer or the Start menu, a window's run lets its console go before any
  // window opens, so that none stays behind the game's; what it would have said there is
  // shown in a box when the run fails.
  const bool console_left = !command_line.headless && !command_line.text && os::in_console_of_own();
  if (console_left) os::leave_console_of_own();
  bool settings_failed = false;
  const int status = play(command_line, messages_shown, settings_failed);
  if (console_left && at_the_window && status != 0 && !settings_failed) {
    const std::string kept = os::kept_messages();
    if (!kept.empty()) show_desktop_message("Dimmelborg", kept);
  }
  return status;
}

}  // namespace dim
