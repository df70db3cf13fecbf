// The terminal the program was started from: its keys one at a time while a RawTerminal lives,
// its screen given back on every way out (the end, the end signals, which the machines turn into
// an ordinary end, and the crash signals: signals.h), and its size.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace dim::os {

enum class TerminalKeys {
  // Each key as it is pressed, without echo; the rest as the terminal had it (a final key).
  Single,
  // Every key the keyboard has: no flow control (Ctrl+S and Ctrl+Q are keys), Ctrl+\ and Ctrl+Z
  // keys rather than signals; Ctrl+C stays the interrupt signal.
  All,
};

// One at a time. Raw mode on standard input, if it is a terminal; `screen_leave` is what standard
// output is sent when the terminal is given back, `screen_enter` what takes it again after the
// job was stopped (signals.h).
class RawTerminal {
 public:
  explicit RawTerminal(TerminalKeys keys, const std::string& screen_leave = {},
                       const std::string& screen_enter = {});
  ~RawTerminal();  // gives the terminal back
  void release();  // the same, at once; idempotent
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

// Gives back the terminal a RawTerminal holds; async-signal-safe (for the crash handlers).
void give_terminal_back_now() noexcept;
// For a stop of the job: the terminal given back as at the end, to be taken again by
// take_terminal_again_now() when the job goes on. Both async-signal-safe.
void lend_terminal_now() noexcept;
void take_terminal_again_now() noexcept;

// The size of the terminal on standard output: columns and rows.
std::optional<std::pair<int, int>> terminal_size();

}  // namespace dim::os
