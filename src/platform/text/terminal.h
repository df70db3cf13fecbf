// The terminal the text machine runs in: raw keys for as long as it is held, the screen taken
// over and given back, and given back on every way out of the process (normal end, the end
// signals, which the machine turns into an ordinary end, and the crash signals, which restore
// the terminal before the process dies as it would have).
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace dim {

// Raw mode on standard input: each key as it is pressed, no echo, no flow control (Ctrl+S and
// Ctrl+Q are keys), Ctrl+C still the interrupt signal, Ctrl+\ and Ctrl+Z keys instead of signals.
// `screen_leave`: what standard output is sent when the terminal is given back (also from a
// crash signal).
class TerminalHold {
 public:
  TerminalHold(bool raw_input, std::string screen_leave);
  ~TerminalHold();  // gives the terminal back
  void release();   // the same, at once; idempotent
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;
};

// The size of the terminal on standard output: columns and rows.
std::optional<std::pair<int, int>> terminal_size();

// The signals the machine acts on, counted by their handlers; each also writes a byte to the
// wake pipe, which the machine's waits watch.
struct SignalCounts {
  std::atomic<int> interrupts{0};    // SIGINT: the break
  std::atomic<bool> end{false};      // SIGTERM, SIGHUP
  std::atomic<bool> resized{false};  // SIGWINCH
};
// Installs the handlers (and the crash handlers); `wake_fd` is the pipe's writing end.
SignalCounts& install_signal_handlers(int wake_fd);
void remove_signal_handlers();

// Writes all of `bytes` to a file descriptor, going on after interruptions; false on failure.
bool write_all(int fd, std::string_view bytes);

}  // namespace dim
