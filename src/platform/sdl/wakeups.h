// Waking the program's thread from the others (the player's ticks, the signal thread), and the
// signals that the terminal and the system send.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace dim {

// A wake-up for the program's thread: readable on fd() until take(), and, while a window is
// open, an event in the window's queue so that its event wait ends too.
class Wakeup {
 public:
  Wakeup();  // throws std::runtime_error when the pipe cannot be made
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // From any thread. One wake is on its way at a time.
  void wake();
  // True when a wake came since the last take; empties the pipe.
  bool take();
  int fd() const { return pipe_[0]; }
  // The SDL event type a wake also pushes (0: none, no window is open).
  void set_event(std::uint32_t type) { event_type_ = type; }

 private:
  int pipe_[2] = {-1, -1};
  std::atomic<bool> pending_{false};
  std::atomic<std::uint32_t> event_type_{0};
};

// SIGINT, SIGTERM and SIGHUP, taken by a thread of their own and acted on by the program's
// thread. Make it before any other thread: the signals are blocked in the thread that makes
// it, and every thread made from then on (SDL's too) inherits the mask.
class SignalCatcher {
 public:
  explicit SignalCatcher(std::function<void()> on_signal);
  ~SignalCatcher();  // the thread ends and the old mask returns
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;

  // The interrupts (SIGINT) since the last call.
  int take_breaks() { return breaks_.exchange(0); }
  // Whether the program was told to end (SIGTERM, SIGHUP).
  bool terminating() const { return terminate_; }

 private:
  void loop();

  std::function<void()> on_signal_;
  sigset_t signals_{};
  sigset_t old_mask_{};
  std::atomic<bool> stop_{false};
  std::atomic<int> breaks_{0};
  std::atomic<bool> terminate_{false};
  std::thread thread_;
};

}  // namespace dim
