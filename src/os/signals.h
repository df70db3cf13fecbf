// The signals a run acts on: the interrupt (SIGINT, the terminal's Ctrl+C, which the machines
// take for Ctrl+Break), the request to end (SIGTERM, SIGHUP: the run ends through its end
// sequence, so that everything it records is complete), and for a terminal its change of size
// (SIGWINCH) and the job control's stop and continue. One catcher lives at a time; the handlers
// that were there before come back when it goes.
//
// A request to end interrupts the calls that block on it (an open or a write of a pipe nobody
// reads gives up; the other signals let such calls go on), and the run is given a moment to end
// in order: should it still be there after kEndGrace (a sound server or a display server that
// does not answer, a write that nothing interrupts), the process ends as the signal would have
// ended it, the terminal given back first.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "os/wakeup.h"

namespace dim::os {

inline constexpr std::chrono::milliseconds kEndGrace{700};

struct SignalOptions {
  // How the signals arrive. Handlers (false): each notes its signal and nudges the wake-up.
  // A thread (true): the signals are blocked in the thread that makes the catcher and in every
  // thread made from then on (the window's libraries'), and a thread of the catcher's own takes
  // them and wakes the wake-up; make the catcher before any other thread then.
  bool on_thread = false;
  bool interrupt_ends = false;  // SIGINT is a request to end as well, not a break
  bool resize = false;          // SIGWINCH is noted
  // Every signal that ends the process by default and is not a request to end here (a crash,
  // SIGQUIT, SIGUSR1, SIGALRM, ...) gives the terminal back first (terminal.h), then ends the
  // process as it would have.
  bool gives_terminal_back = false;
  // A stop of the job (SIGTSTP) lends the terminal to the shell and stops; when the job goes on
  // (SIGCONT) it takes the terminal again and notes a change of size, so that the whole screen
  // is drawn anew. Handlers only.
  bool job_control = false;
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
  // The terminal's size changed (or the job went on after a stop) since the flag was cleared.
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
// call that blocks gives up then.
bool end_signal_arrived();

}  // namespace dim::os
