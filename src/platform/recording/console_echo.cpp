#include "platform/recording/console_echo.h"

#include <mutex>
#include <string>

#include "machine/cp437.h"
#include "os/files.h"
#include "os/standard_streams.h"

namespace dim {

namespace {

// Standard error is one stream for the whole process (the trace writes from the sound's thread).
struct Echo {
  std::mutex mutex;
  std::string pending;  // the console's line so far, not yet written
  bool open = false;    // a console line written in part
  bool ended = false;   // a console line ended by another writer: its own end is not written
  bool whole_lines = false;

  void write(const std::string& text) { os::write_all(os::StandardStream::Error, text); }
  void end_open_line() {
    if (!open) return;
    write("\n");
    open = false;
    ended = true;
  }
};

Echo& echo() {
  static Echo e;
  return e;
}

}  // namespace

void echo_to_terminal(std::uint8_t cp437) {
  if (cp437 == '\r') return;
  Echo& e = echo();
  const std::lock_guard lock(e.mutex);
  if (cp437 == '\n') {
    if (e.pending.empty() && e.ended) {
      e.ended = false;
      return;
    }
    e.pending += '\n';
    e.write(e.pending);
    e.pending.clear();
    e.open = false;
    e.ended = false;
    return;
  }
  e.ended = false;
  const char byte = static_cast<char>(cp437);
  e.pending += utf8_from_cp437(std::string_view(&byte, 1));
}

void echo_pending() {
  Echo& e = echo();
  const std::lock_guard lock(e.mutex);
  if (e.pending.empty()) return;
  e.write(e.pending);
  e.pending.clear();
  e.open = true;
  if (e.whole_lines) e.end_open_line();
}

void echo_line_end() {
  Echo& e = echo();
  const std::lock_guard lock(e.mutex);
  if (!e.pending.empty()) {
    e.write(e.pending);
    e.pending.clear();
    e.open = true;
  }
  e.end_open_line();
}

void echo_in_whole_lines() {
  Echo& e = echo();
  const std::lock_guard lock(e.mutex);
  e.whole_lines = true;
}

std::error_code write_beside_echo(std::FILE* out, std::string_view line) {
  Echo& e = echo();
  const std::lock_guard lock(e.mutex);
  e.end_open_line();
  // Standard error is written as the echo's own lines are, so that a console shows the
  // characters of a message whatever its code page.
  if (out == stderr) return os::write_whole(os::StandardStream::Error, line);
  return os::write_through(out, line);
}

std::error_code write_beside_echo(os::WrittenFile& out, std::string_view line) {
  Echo& e = echo();
  const std::lock_guard lock(e.mutex);
  e.end_open_line();
  return out.write(line);
}

}  // namespace dim
