#include "app/settings.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "os/files.h"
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
      bad(number, tr("expected 'name = value', not '{1}'", {line}));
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

// The whole of a file; nullopt and the reason when it cannot be read.
std::optional<std::string> read_text(const std::string& path, std::error_code& error) {
  os::clear_error();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = os::last_error();
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  error = failed ? os::last_error() : std::error_code{};
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

}  // namespace

std::optional<int> whole_number(std::string_view v, int lo, int hi) {
  int n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || n < lo || n > hi)
    return std::nullopt;
  return n;
}

Settings parse_settings(std::string_view text, const std::string& file) {
  const auto fail = [&](int line, const std::string& what) {
    throw SettingsError(file + ":" + std::to_string(line) + ": " + what);
  };
  Settings s;
  std::vector<std::string> seen;
  for (const Entry& e : entries(text, fail)) {
    const std::string name(e.name);
    for (const std::string& n : seen)
      if (n == name) fail(e.line, tr("{1} is set twice", {name}));
    seen.push_back(name);
    const std::string value(e.value);
    const auto number = [&](int lo, int hi) {
      const auto n = whole_number(e.value, lo, hi);
      if (!n)
        fail(e.line, tr("{1}: '{2}' is not a whole number from {3} to {4}",
                        {name, value, std::to_string(lo), std::to_string(hi)}));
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

Settings read_settings(const std::string& path, bool must_exist) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!must_exist && status.type() == std::filesystem::file_type::not_found) return {};
  if (status.type() == std::filesystem::file_type::directory)
    throw SettingsError(path + ": " + tr("cannot read: a directory"));
  const auto text = read_text(path, ec);
  if (!text) throw SettingsError(path + ": " + tr("cannot read: {1}", {ec.message()}));
  return parse_settings(*text, path);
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

std::optional<WindowState> read_window_state(const std::string& path) {
  std::error_code error;
  const auto text = read_text(path, error);
  return text ? parse_window_state(*text) : std::nullopt;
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
  if (ec) return ec;
  return os::replace_file(path, format_window_state(state));
}

bool write_window_state(const std::string& path, const WindowState& state) {
  return !save_window_state(path, state);
}

}  // namespace dim
