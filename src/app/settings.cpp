#include "app/settings.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "os/error_words.h"
#include "os/files.h"
#include "os/small_file.h"
#include "os/translate.h"

namespace dim {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

struct Entry {
  int line;
  std::string_view name, value;
};

// The `name = value` lines of a text; blank lines and `#` comments are skipped. A line without
// `=` is reported through `bad` with its number.
template <class Bad>
std::vector<Entry> entries(std::string_view text, Bad bad) {
  std::vector<Entry> out;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      bad(number, tr("expected 'name = value', not '{1}'", {cut_for_message(line)}));
      continue;
    }
    out.push_back({number, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1))});
  }
  return out;
}

std::optional<bool> yes_or_no(std::string_view v) {
  for (std::string_view yes : {"yes", "true", "on", "1"})
    if (v == yes) return true;
  for (std::string_view no : {"no", "false", "off", "0"})
    if (v == no) return false;
  return std::nullopt;
}

}  // namespace

NumberReading read_whole_number(std::string_view v, int lo, int hi) {
  // Decimal digits, with a plus sign or a minus sign; "0x2" and " 2" are not numbers.
  std::string_view digits = v;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return {NumberReading::Kind::NotANumber, 0};
  if (v.front() == '+') v.remove_prefix(1);
  int n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc{} || end != v.data() + v.size() || n < lo || n > hi)
    return {NumberReading::Kind::OutOfRange, 0};
  return {NumberReading::Kind::Number, n};
}

std::optional<int> whole_number(std::string_view text, int lo, int hi) {
  const NumberReading r = read_whole_number(text, lo, hi);
  if (r.kind != NumberReading::Kind::Number) return std::nullopt;
  return r.value;
}

std::string number_problem(std::string_view text, int lo, int hi) {
  const std::string from = std::to_string(lo), to = std::to_string(hi);
  if (read_whole_number(text, lo, hi).kind == NumberReading::Kind::NotANumber)
    return tr("'{1}' is not a number (a whole number from {2} to {3})",
              {cut_for_message(text), from, to});
  return tr("'{1}' is not from {2} to {3}", {cut_for_message(text), from, to});
}

Settings parse_settings(std::string_view text, const std::string& file) {
  // Some editors begin a UTF-8 file with a byte-order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const auto fail = [&](int line, const std::string& what) {
    throw SettingsError(file + ":" + std::to_string(line) + ": " + what);
  };
  Settings s;
  std::vector<std::string> seen;
  for (const Entry& e : entries(text, fail)) {
    const std::string name = cut_for_message(e.name);
    for (const std::string& n : seen)
      if (n == name) fail(e.line, tr("{1} is set twice", {name}));
    seen.push_back(name);
    const std::string value = cut_for_message(e.value);
    const auto number = [&](int lo, int hi) {
      const auto n = whole_number(e.value, lo, hi);
      if (!n) fail(e.line, name + ": " + number_problem(e.value, lo, hi));
      return *n;
    };
    const auto flag = [&] {
      const auto b = yes_or_no(e.value);
      if (!b) fail(e.line, tr("{1}: '{2}' is neither yes nor no", {name, value}));
      return *b;
    };
    if (name == "scale") {
      s.scale = number(1, 16);
    } else if (name == "fullscreen") {
      s.fullscreen = flag();
    } else if (name == "volume") {
      s.volume = number(0, 100);
    } else if (name == "mute") {
      s.mute = flag();
    } else if (name == "printer") {
      if (value.empty()) fail(e.line, tr("printer: a path, or - for standard output"));
      s.printer = value;
    } else if (name == "monitor") {
      s.monitor = parse_monitor(e.value);
      if (!s.monitor)
        fail(e.line, tr("monitor: '{1}' is not one of colour, green, amber, white", {value}));
    } else {
      fail(e.line, tr("unknown setting '{1}' (known: scale, fullscreen, volume, mute, printer, "
                      "monitor)",
                      {name}));
    }
  }
  return s;
}

namespace {

// What a settings file or the remembered window can be: a few lines. Anything larger is no such
// file (and is never read whole into memory).
constexpr std::size_t kLargestSettingsFile = std::size_t{64} * 1024;

// Why `file` cannot be read, or nothing when it was.
std::optional<std::string> small_file_problem(const os::SmallFile& file) {
  using Status = os::SmallFile::Status;
  switch (file.status) {
    case Status::Read: return std::nullopt;
    case Status::Directory: return tr("a directory");
    case Status::NotRegular: return tr("not a regular file");
    case Status::TooLarge: return tr("larger than 64 KiB");
    case Status::Missing:
    case Status::Failed: break;
  }
  return file.error.message();
}

}  // namespace

Settings read_settings(const std::string& path, bool must_exist) {
  const os::SmallFile file = os::read_small_file(path, kLargestSettingsFile);
  if (!must_exist && file.status == os::SmallFile::Status::Missing) return {};
  if (const auto problem = small_file_problem(file))
    throw SettingsError(path + ": " + tr("cannot read: {1}", {*problem}));
  return parse_settings(file.text, path);
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  bool broken = false;
  WindowState w;
  bool have_width = false, have_height = false;
  for (const Entry& e : entries(text, [&](int, const std::string&) { broken = true; })) {
    if (e.name == "width") {
      const auto n = whole_number(e.value, 1, 32767);
      broken |= !n;
      w.width = n.value_or(0);
      have_width = true;
    } else if (e.name == "height") {
      const auto n = whole_number(e.value, 1, 32767);
      broken |= !n;
      w.height = n.value_or(0);
      have_height = true;
    } else if (e.name == "fullscreen") {
      const auto b = yes_or_no(e.value);
      broken |= !b;
      w.fullscreen = b.value_or(false);
    }  // names of later versions are left alone
  }
  if (broken || !have_width || !have_height) return std::nullopt;
  return w;
}

std::string format_window_state(const WindowState& w) {
  return "# The window as it was when dimmelborg last ended; written by the program.\n"
         "width = " +
         std::to_string(w.width) + "\nheight = " + std::to_string(w.height) +
         "\nfullscreen = " + (w.fullscreen ? "yes" : "no") + "\n";
}

std::optional<WindowState> read_window_state(const std::string& path, std::string* note) {
  const os::SmallFile file = os::read_small_file(path, kLargestSettingsFile);
  using Status = os::SmallFile::Status;
  // A file that is not there, or cannot be read, is as if the window was never remembered; one
  // of another kind than the program writes is worth a word, as it will be replaced.
  if (note && (file.status == Status::NotRegular || file.status == Status::TooLarge))
    // TRANSLATORS: {1} says what the file is instead: not a regular file, larger than 64 KiB.
    *note =
        path + ": " +
        tr("the remembered window is {1}; the default size is used", {*small_file_problem(file)});
  if (file.status != Status::Read) return std::nullopt;
  return parse_window_state(file.text);
}

std::error_code save_window_state(const std::string& path, const WindowState& state) {
  std::error_code ec;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    // Nothing is made through a planted link, not even an empty folder.
    if (os::check_own_folder(target.parent_path().string()) == os::Refusal::PlantedLink)
      return os::Refusal::PlantedLink;
    std::filesystem::create_directories(target.parent_path(), ec);
  }
  if (ec) return os::in_own_words(ec);
  return os::replace_file(path, format_window_state(state));
}

bool write_window_state(const std::string& path, const WindowState& state) {
  return !save_window_state(path, state);
}

}  // namespace dim
