// dimmelborg: command line -> machine -> frame runs the game.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "frame/platform.h"
#include "game/game.h"
#include "platform/common/key_script.h"
#include "platform/common/options.h"
#include "platform/headless/headless_machine.h"
#include "platform/sdl/sdl_machine.h"

namespace {

constexpr int kBadCommandLine = 2;

int bad_command_line(const std::string& what) {
  std::string line = what;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << "dimmelborg: " << line << "\n";
  return kBadCommandLine;
}

bool read_script(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), {});
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Dimmelborg: a small Swedish text adventure, as it ran on a DOS PC.", "dimmelborg"};
  dim::MachineOptions options;
  bool headless = false;
  bool version = false;
  int scale = 0;
  std::string keys, script;

  app.add_flag("--version", version, "print the version and exit");
  app.add_flag("--fullscreen", options.fullscreen, "start in full screen (Alt+Enter switches)");
  app.add_option("--scale", scale, "initial window: N x 640 by N x 480")->check(CLI::Range(1, 16));
  app.add_flag("--mute", options.mute, "no sound; all timing stays the same");
  app.add_option("--volume", options.volume, "0 to 100, default 50")->check(CLI::Range(0, 100));
  app.add_option("--printer", options.printer, "where the printer copy goes: - (standard output) or a file");
  app.add_flag("--headless", headless, "no window and no sound device: a virtual clock, keys from --keys/--script");
  auto* keys_opt = app.add_option("--keys", keys, "key script typed into the program");
  app.add_option("--script", script, "key script read from FILE (-: standard input)")->excludes(keys_opt);
  app.add_option("--screens", options.screens_dir, "write a picture of the screen at each key wait into DIR");
  app.add_option("--trace", options.trace_path, "write an event trace (JSON Lines); - is standard error");
  app.add_option("--wav", options.wav_path, "record the sound as a 16-bit mono WAV file at 48000 Hz");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return bad_command_line(e.what());
  }
  if (version) {
    std::cout << "dimmelborg " << DIM_VERSION << "\n";
    return 0;
  }
  if (scale) options.scale = scale;

  try {
    if (!script.empty()) {
      std::string text;
      if (!read_script(script, text)) return bad_command_line("--script: cannot read " + script);
      options.keys = dim::parse_key_script(text, true);
    } else if (!keys.empty()) {
      options.keys = dim::parse_key_script(keys, false);
    }
  } catch (const dim::KeyScriptError& e) {
    return bad_command_line(std::string(script.empty() ? "--keys: " : "--script: ") + e.what());
  }

  std::unique_ptr<dim::Machine> machine;
  try {
    machine = headless ? dim::make_headless_machine(options) : dim::make_sdl_machine(options);
  } catch (const std::exception& e) {
    return bad_command_line(e.what());
  }

  // A printer copy into a pipe whose reader has gone is a device error, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);

  dim::Runtime runtime(*machine);
  try {
    return runtime.run();
  } catch (const dim::MachineStop& stop) {
    runtime.player.stop_player();
    if (runtime.screen.state.mode != 0) machine->close_display();
    std::cerr << "dimmelborg: " << stop.message << "\n";
    return stop.exit_status;
  } catch (const std::exception& e) {  // the machine could not record (a full disk, say)
    runtime.player.stop_player();
    std::cerr << "dimmelborg: " << e.what() << "\n";
    return 1;
  }
}
