#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/scripts/key_script.h"
#include "platform/scripts/script_stream.h"

namespace dim {

namespace {

int bad_command_line(std::ostream& err, const std::string& what) {
  std::string line = what;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  err << "dimmelborg: " << line << "\n";
  return kBadCommandLine;
}

bool read_script(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), {});
    return true;
  }
  // A directory opens as a file but cannot be read: the stream throws on it.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

const char* const kWindowKeysHelp =
    "Keys of the window (the game never sees them):\n"
    "  Alt+Enter        full screen on or off\n"
    "  Alt+Ins          screenshot into $XDG_PICTURES_DIR/dimmelborg (or ~/Pictures/dimmelborg)\n"
    "  Alt+Del          sound off or on\n"
    "  Alt+Up, Alt+Down volume up or down by 10\n"
    "  Alt+Home         next monitor: colour, green, amber, white\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf (scale, fullscreen, volume, mute,\n"
    "printer, monitor; the command line wins). See dimmelborg(6).";

std::optional<int> parse_command_line(int argc, const char* const* argv, CommandLine& out,
                                      std::ostream& out_text, std::ostream& err_text) {
  CLI::App app{"Dimmelborg: a small Swedish text adventure, as it ran on a DOS PC.", "dimmelborg"};
  MachineOptions& options = out.machine;
  WindowOptions& window = out.window;
  bool version = false;
  int scale = 0;
  std::string keys, script;

  std::string monitor;

  app.add_flag("--version", version, "print the version and exit");
  auto* config = app.add_option("--config", out.config_file,
                                "read the settings from FILE instead of the default file");
  app.add_flag("--no-config", out.no_config, "read no settings file")->excludes(config);
  auto* fullscreen = app.add_flag("--fullscreen,!--no-fullscreen", window.fullscreen,
                                  "start in full screen, or in a window (Alt+Enter switches)");
  auto* scale_opt = app.add_option("--scale", scale, "initial window: N x 640 by N x 480")
                        ->check(CLI::Range(1, 16));
  auto* mute = app.add_flag("--mute,!--no-mute", options.mute,
                            "no sound, or sound; all timing stays the same");
  auto* volume =
      app.add_option("--volume", options.volume, "0 to 100, default 50")->check(CLI::Range(0, 100));
  auto* monitor_opt =
      app.add_option("--monitor", monitor, "the window's monitor: colour, green, amber or white")
          ->check(CLI::IsMember({"colour", "color", "green", "amber", "white"}));
  auto* printer = app.add_option("--printer", options.printer,
                                 "where the printer copy goes: - (standard output) or a file");
  app.add_flag("--headless", out.headless,
               "no window and no sound device: a virtual clock, keys from --keys/--script");
  std::string text_form = "auto";
  auto* text_opt =
      app.add_option("--text", text_form,
                     "play as text: screen (the 80x25 screen in the terminal), lines (a "
                     "transcript on standard output, keys from standard input; lines,ff: a form "
                     "feed for each cleared screen); without a form: screen on a terminal, else "
                     "lines")
          ->expected(0, 1)
          ->default_str("auto");
  app.add_flag("--speak", out.speak,
               "speak each new row through speech-dispatcher (with --text; implies it)");
  text_opt->excludes(app.get_option("--headless"));
  auto* keys_opt = app.add_option("--keys", keys, "key script typed into the program");
  app.add_option("--script", script, "key script read from FILE (-: standard input)")
      ->excludes(keys_opt);
  app.add_option("--screens", options.screens_dir,
                 "write a picture of the screen at each key wait into DIR");
  app.add_option("--trace", options.trace_path,
                 "write an event trace (JSON Lines); - is standard error");
  app.add_option("--wav", options.wav_path,
                 "record the sound as a 16-bit mono WAV file at 48000 Hz");
  app.footer(kWindowKeysHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out_text << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return bad_command_line(err_text, e.what());
  }
  if (version) {
    // The first line alone is the version that scripts read.
    out_text << "dimmelborg " << DIM_VERSION << "\n"
             << "Copyright (c) 2026 The Dimmelborg developers. MIT licence.\n";
    return 0;
  }
  if (scale) window.scale = scale;
  out.text = text_opt->count() > 0 || out.speak;
  if (out.speak && out.headless)
    return bad_command_line(err_text, "--speak: needs --text, not --headless");
  if (out.text) {
    if (text_form == "screen") out.text_form = TextForm::Screen;
    else if (text_form == "lines") out.text_form = TextForm::Lines;
    else if (text_form == "lines,ff") out.text_form = TextForm::Lines, out.form_feed = true;
    else if (text_form != "auto" && !text_form.empty())
      return bad_command_line(
          err_text, "--text: " + text_form + " is not a form (screen, lines or lines,ff)");
  }
  if (!monitor.empty()) window.monitor = parse_monitor(monitor).value_or(Monitor::Colour);
  out.given = {.scale = scale_opt->count() > 0,
               .fullscreen = fullscreen->count() > 0,
               .volume = volume->count() > 0,
               .mute = mute->count() > 0,
               .printer = printer->count() > 0,
               .monitor = monitor_opt->count() > 0};

  try {
    if (!script.empty() && out.headless) {
      // Read as the program runs, as the script arrives: a pipe or a bot may type a key after
      // it has seen the screen. A regular file is checked whole before the run starts.
      try {
        options.script = std::make_shared<ScriptStream>(script, KeyScriptForm::File);
        options.script->check_whole();
      } catch (const KeyScriptError&) {
        throw;
      } catch (const std::runtime_error&) {
        return bad_command_line(err_text, "--script: cannot read " + script);
      }
    } else if (!script.empty()) {
      std::string text;
      if (!read_script(script, text))
        return bad_command_line(err_text, "--script: cannot read " + script);
      options.keys = parse_key_script(text, KeyScriptForm::File);
    } else if (!keys.empty()) {
      options.keys = parse_key_script(keys, KeyScriptForm::Text);
    }
  } catch (const KeyScriptError& e) {
    return bad_command_line(err_text,
                            std::string(script.empty() ? "--keys: " : "--script: ") + e.what());
  }
  return std::nullopt;
}

}  // namespace dim
