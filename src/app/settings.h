// Settings that last: the settings file a player writes once, and the window that the program
// remembers from one run to the next. Both are text, one `name = value` a line, `#` comments.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "machine/message_text.h"
#include "platform/sdl/window_options.h"

namespace dim {

// A line of a settings file that cannot be used. what(): "FILE:LINE: what is wrong".
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the settings file sets; every field is optional.
struct Settings {
  std::optional<int> scale;  // 1 to 16
  std::optional<bool> fullscreen;
  std::optional<int> volume;  // 0 to 100
  std::optional<bool> mute;
  std::optional<std::string> printer;
  std::optional<Monitor> monitor;
};

// A whole number from lo to hi, in decimal digits with an optional sign and nothing around it:
// the one rule for the settings file's and the command line's numbers.
struct NumberReading {
  enum class Kind { Number, NotANumber, OutOfRange };
  Kind kind;
  int value;  // with Number
};
NumberReading read_whole_number(std::string_view text, int lo, int hi);
std::optional<int> whole_number(std::string_view text, int lo, int hi);
// What is wrong with `text` as such a number: "'x' is not a number (...)" or "'17' is not from
// 1 to 16".
std::string number_problem(std::string_view text, int lo, int hi);

// Reads the text of a settings file; `file` names it in errors. Throws SettingsError for an
// unknown name, a bad value, a line without `=`, or a name given twice.
Settings parse_settings(std::string_view text, const std::string& file);

// Reads the file at `path`, a regular file of at most 64 KiB. A missing file gives no settings
// when `must_exist` is false (the default file); any other failure to read it is a
// SettingsError.
Settings read_settings(const std::string& path, bool must_exist);

// The window as it was when the program last ended.
struct WindowState {
  int width = 0, height = 0;  // the window's size when not in full screen
  bool fullscreen = false;
  bool operator==(const WindowState&) const = default;
};

// A remembered window that cannot be read is forgotten, not an error: nullopt.
std::optional<WindowState> parse_window_state(std::string_view text);
std::string format_window_state(const WindowState& state);
// A file of another kind (a device, a FIFO) or too large for one is not read, and `note` (when
// given) says so.
std::optional<WindowState> read_window_state(const std::string& path, std::string* note = nullptr);
// Writes the file through a temporary file beside it, so that a crash never leaves half of it;
// creates the directory. Refused in a folder that another user may write into (not sticky).
// What went wrong, when it could not be written.
std::error_code save_window_state(const std::string& path, const WindowState& state);
// The same; false when it cannot be written.
bool write_window_state(const std::string& path, const WindowState& state);

}  // namespace dim
