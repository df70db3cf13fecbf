#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "app/user_dirs.h"
#include "os/translate.h"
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

}  // namespace

const char* const kWindowKeysHelp = tr_later(
    // TRANSLATORS: 80 columns at most, the descriptions in one column; the key names are those
    // of the keyboard. {1} is where the screenshots go.
    "Keys of the window (the game never sees them):\n"
    "  Alt+Enter         full screen on or off\n"
    "  Alt+Ins           a screenshot into {1}\n"
    "  Alt+Del           sound off or on\n"
    "  Alt+Up, Alt+Down  volume up or down by 10\n"
    "  Alt+Home          the next monitor: colour, green, amber, white\n");

namespace {

// Laid out by hand, for a person to read in 80 columns: grouped by what the options are for,
// each with the name of its value.
const char* const kOptionsHelp = tr_later(
    // TRANSLATORS: 80 columns at most, the descriptions in one column. The options and the
    // values they take (screen, lines, colour, ...) stay as they are: the user types them.
    "Usage: dimmelborg [OPTIONS]\n"
    "Dimmelborg, a small Swedish text adventure as it ran on a DOS PC. Without\n"
    "options it plays in a window, with sound.\n"
    "\n"
    "Playing:\n"
    "  --text[=FORM]     play as text in this terminal. FORM is screen (the 80x25\n"
    "                    screen), lines (a transcript on standard output, keys from\n"
    "                    standard input) or lines,ff (lines, with a form feed for\n"
    "                    each cleared screen); without FORM: screen on a terminal,\n"
    "                    else lines\n"
    "  --speak           speak each new row through speech-dispatcher (implies\n"
    "                    --text)\n"
    "  --printer PATH    where the printer copy goes: - (standard output, the\n"
    "                    default) or a file\n"
    "  --config FILE     read the settings from FILE instead of the default file\n"
    "  --no-config       read no settings file\n"
    "\n"
    "Sound:\n"
    "  --mute, --no-mute\n"
    "                    no sound, or sound; all timing stays the same\n"
    "  --volume N        N from 0 to 100, default 50\n"
    "\n"
    "Window:\n"
    "  --fullscreen, --no-fullscreen\n"
    "                    start in full screen, or in a window (Alt+Enter switches)\n"
    "  --scale N         a window of N x 640 by N x 480 pixels, N from 1 to 16\n"
    "  --monitor KIND    the window's monitor: colour, green, amber or white\n"
    "\n"
    "Recording and scripts:\n"
    "  --headless        no window and no sound device: a virtual clock, keys from\n"
    "                    --keys or --script\n"
    "  --keys TEXT       a key script, typed into the program\n"
    "  --script FILE     a key script read from FILE (- is standard input)\n"
    "  --screens DIR     write a picture of the screen into DIR at each key wait\n"
    "  --trace FILE      write an event trace (JSON Lines); - is standard error\n"
    "  --wav FILE        record the sound as a 16-bit mono WAV file at 48000 Hz\n"
    "\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n");

const char* const kClosingHelp = tr_later(
    // TRANSLATORS: {1} is the settings file.
    "\n"
    "Settings: {1} (scale, fullscreen,\n"
    "volume, mute, printer, monitor; the command line wins).\n"
    "\n"
    "Exit status:\n"
    "  0  a normal end, or a break\n"
    "  1  a run-time error report, or a recording that cannot be written\n"
    "  2  a bad command line, or a bad value in the settings file\n"
    "  3  the key script (or the lines form's input) ran out while the program\n"
    "     waited for a key\n"
    "\n"
    "See dimmelborg(6).\n"
    "\n"
    "Copyright (c) 2026 The Dimmelborg developers. MIT licence.\n");

// An error of the command line, closed with where to read more.
std::string see_help(const std::string& what) { return what + tr("; see dimmelborg --help"); }

// What each option that takes a value wants, as an error names it.
struct Wanted {
  const char* option;
  const char* wants;
};
// clang-format off
constexpr Wanted kWanted[] = {
    {"--config",  tr_later("a FILE of settings")},
    {"--scale",   tr_later("a whole number from 1 to 16")},
    {"--volume",  tr_later("a whole number from 0 to 100")},
    {"--monitor", tr_later("colour, green, amber or white")},
    {"--printer", tr_later("a PATH, or - for standard output")},
    {"--text",    tr_later("screen, lines or lines,ff")},
    {"--keys",    tr_later("a key script")},
    {"--script",  tr_later("a FILE of keys, or - for standard input")},
    {"--screens", tr_later("a DIR for the pictures")},
    {"--trace",   tr_later("a FILE, or - for standard error")},
    {"--wav",     tr_later("a FILE for the sound")},
};
// clang-format on

std::string wants(const std::string& option) {
  for (const Wanted& w : kWanted)
    if (option == w.option) return tr(w.wants);
  return tr("a value");
}

std::string bad_value(const std::string& option, const std::string& value) {
  // TRANSLATORS: {1} is the option, {2} what it wants, {3} the value given.
  return see_help(tr("{1}: wants {2}, not '{3}'", {option, wants(option), cut_for_message(value)}));
}

std::string bad_number(const std::string& option, const std::string& value, int lo, int hi) {
  return see_help(option + ": " + number_problem(value, lo, hi));
}

// The option a parse error of the library names: its message starts with it.
std::string option_named_in(const std::string& message) {
  if (message.empty() || message.front() != '-') return {};
  return message.substr(0, message.find(':'));
}

// A parse error of the library, said in the program's terms.
std::string parse_error(const CLI::ParseError& e) {
  const std::string message = e.what();
  const std::string option = option_named_in(message);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && !option.empty()) {
    if (message.find("At Most") != std::string::npos)
      return see_help(tr("{1}: give it once", {option}));
    if (message.find("required") != std::string::npos)
      return see_help(tr("{1}: wants {2}", {option, wants(option)}));
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e)) {
    // "Could not convert: --mute = maybe": a flag given a value.
    const std::size_t at = message.find("--");
    if (at != std::string::npos)
      return see_help(tr("{1}: takes no value", {message.substr(at, message.find(' ', at) - at)}));
  }
  // The library's words may repeat an argument of any length.
  return see_help(cut_for_message(message, 200));
}

}  // namespace

std::optional<int> parse_command_line(int argc, const char* const* argv, CommandLine& out,
                                      std::ostream& out_text, std::ostream& err_text) {
  CLI::App app{"", "dimmelborg"};
  MachineOptions& options = out.machine;
  WindowOptions& window = out.window;
  bool version = false;
  std::string scale, volume, monitor, keys, script;

  // Values are checked below, where the message can say what the option wants; the library's
  // own help is not used.
  app.set_help_flag("-h,--help");
  app.allow_extras();
  app.add_flag("--version", version);
  auto* config = app.add_option("--config", out.config_file);
  auto* no_config = app.add_flag("--no-config", out.no_config);
  auto* fullscreen = app.add_flag("--fullscreen,!--no-fullscreen", window.fullscreen);
  auto* scale_opt = app.add_option("--scale", scale);
  auto* mute = app.add_flag("--mute,!--no-mute", options.mute);
  auto* volume_opt = app.add_option("--volume", volume);
  auto* monitor_opt = app.add_option("--monitor", monitor);
  auto* printer = app.add_option("--printer", options.printer);
  auto* headless = app.add_flag("--headless", out.headless);
  std::string text_form = "auto";
  auto* text_opt = app.add_option("--text", text_form)->expected(0, 1);
  app.add_flag("--speak", out.speak);
  auto* keys_opt = app.add_option("--keys", keys);
  auto* script_opt = app.add_option("--script", script);
  auto* screens = app.add_option("--screens", options.screens_dir);
  auto* trace = app.add_option("--trace", options.trace_path);
  auto* wav = app.add_option("--wav", options.wav_path);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const UserDirsHelp places = user_dirs_help();
    out_text << tr(kOptionsHelp) << tr(kWindowKeysHelp, {places.screenshot_dir})
             << tr(kClosingHelp, {places.settings_file});
    return 0;
  } catch (const CLI::ParseError& e) {
    return bad_command_line(err_text, parse_error(e));
  }
  if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
    const std::string& first = extra.front();
    if (first.size() > 1 && first.front() == '-')
      return bad_command_line(err_text,
                              see_help(tr("{1}: no such option", {cut_for_message(first)})));
    return bad_command_line(
        err_text, see_help(tr("'{1}': the program takes options only", {cut_for_message(first)})));
  }
  for (const auto& [a, b] : {std::pair{config, no_config}, std::pair{keys_opt, script_opt},
                             std::pair{headless, text_opt}})
    if (a->count() > 0 && b->count() > 0)
      return bad_command_line(err_text, see_help(tr("{1} and {2}: give one of them, not both",
                                                    {a->get_name(), b->get_name()})));
  // An empty name would silently mean "none", or the default file.
  const std::pair<CLI::Option*, const std::string*> named[] = {
      {config, &out.config_file},      {printer, &options.printer},  {script_opt, &script},
      {screens, &options.screens_dir}, {trace, &options.trace_path}, {wav, &options.wav_path}};
  for (const auto& [option, value] : named)
    if (option->count() > 0 && value->empty())
      return bad_command_line(err_text, bad_value(option->get_name(), *value));
  if (scale_opt->count() > 0) {
    const auto n = whole_number(scale, 1, 16);
    if (!n) return bad_command_line(err_text, bad_number("--scale", scale, 1, 16));
    window.scale = *n;
  }
  if (volume_opt->count() > 0) {
    const auto n = whole_number(volume, 0, 100);
    if (!n) return bad_command_line(err_text, bad_number("--volume", volume, 0, 100));
    options.volume = *n;
  }
  if (monitor_opt->count() > 0) {
    const auto m = parse_monitor(monitor);
    if (!m) return bad_command_line(err_text, bad_value("--monitor", monitor));
    window.monitor = *m;
  }
  if (version) {
    // One line, which scripts read; the copyright and the licence close --help.
    out_text << "dimmelborg " << DIM_VERSION << "\n";
    return 0;
  }
  out.text = text_opt->count() > 0 || out.speak;
  if (out.speak && out.headless)
    return bad_command_line(err_text, see_help(tr("--speak: needs --text, not --headless")));
  if (out.text) {
    if (text_form == "screen") out.text_form = TextForm::Screen;
    else if (text_form == "lines") out.text_form = TextForm::Lines;
    else if (text_form == "lines,ff") out.text_form = TextForm::Lines, out.form_feed = true;
    else if (text_form != "auto" && !text_form.empty())
      return bad_command_line(err_text, bad_value("--text", text_form));
  }
  out.given = {.scale = scale_opt->count() > 0,
               .fullscreen = fullscreen->count() > 0,
               .volume = volume_opt->count() > 0,
               .mute = mute->count() > 0,
               .printer = printer->count() > 0,
               .monitor = monitor_opt->count() > 0};

  try {
    if (!script.empty()) {
      // Read as the program runs, as the script arrives, on every machine: a pipe or a bot may
      // type a key after it has seen the screen, and a script of any length takes no more
      // memory than a short one. A regular file of a usual size is checked whole before the run
      // starts.
      try {
        options.script = std::make_shared<ScriptStream>(script, KeyScriptForm::File);
        options.script->check_whole();
      } catch (const KeyScriptError&) {
        throw;
      } catch (const std::runtime_error&) {
        return bad_command_line(err_text,
                                tr("--script: cannot read {1}", {cut_for_message(script)}));
      }
    } else if (!keys.empty()) {
      options.keys = parse_key_script(keys, KeyScriptForm::Text);
    }
  } catch (const KeyScriptError& e) {
    return bad_command_line(
        err_text, see_help(std::string(script.empty() ? "--keys: " : "--script: ") + e.what()));
  }
  return std::nullopt;
}

}  // namespace dim
