// The signals a run acts on: the interrupt (SIGINT, the terminal's Ctrl+C, which the machines
// take for Ctrl+Break), the request to end (SIGTERM, SIGHUP: the run ends through its end
// sequence, so that everything it records is complete), and for a terminal its change of size
// (SIGWINCH). One catcher lives at a time; the handlers that were there before come back when it
// goes.
#pragma once

#include <atomic>
#include <thread>

#include "os/wakeup.h"

namespace dim::os {

struct SignalOptions {
  // How the signals arrive. Handlers (false): each notes its signal and nudges the wake-up.
  // A thread (true): the signals are blocked in the thread that makes the catcher and in every
  // thread made from then on (the window's libraries'), and a thread of the catcher's own takes
  // them and wakes the wake-up; make the catcher before any other thread then.
  bool on_thread = false;
  bool interrupt_ends = false;  // SIGINT is a request to end as well, not a break
  bool resize = false;          // SIGWINCH is noted
  // A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) gives the terminal back first
  // (terminal.h), then ends the process as it would have.
  bool crash_gives_terminal_back = false;
  bool restart_calls = false;  // calls interrupted by a handler go on, rather than fail
};

class SignalCatcher {
 public:
  SignalCatcher(Wakeup& wakeup, const SignalOptions& options);
  ~SignalCatcher();
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;

  // The interrupts since the last call.
  int take_breaks();
  // Whether the run was told to end.
  bool end_requested() const;
  // The terminal's size changed since the flag was cleared.
  bool resized() const;
  bool take_resized();
  void clear_resized();

 private:
  void loop();

  Wakeup& wakeup_;
  const SignalOptions options_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Whether a request to end has arrived since the catcher was made (false without one): a
// write that blocks gives up then.
bool end_signal_arrived();

}  // namespace dim::os
