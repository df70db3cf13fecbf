// Waking the program's thread from the others (the player's ticks, the signals): a wait that
// watches handle() ends once wake() has been called.
#pragma once

#include <atomic>
#include <functional>

#include "os/wait.h"

namespace dim::os {

class Wakeup {
 public:
  // `also`, if given, runs on every wake that is not already on its way (from the waking
  // thread): a window's event queue is woken that way. Throws std::runtime_error when the
  // wake-up cannot be made.
  explicit Wakeup(std::function<void()> also = {});
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // From any thread. One wake is on its way at a time.
  void wake();
  // True when a wake came since the last take; empties the handle.
  bool take();
  // Makes handle() readable without a wake for take() (a signal handler's nudge: it only ends
  // the wait, so that the signal is looked at). Async-signal-safe.
  void nudge() const noexcept;
  WaitHandle handle() const { return watched_; }

 private:
  // POSIX: the two ends of a pipe; Windows: one event object, both.
  WaitHandle watched_ = kNoWaitHandle;
  WaitHandle signalled_ = kNoWaitHandle;
  std::atomic<bool> pending_{false};
  const std::function<void()> also_;
};

}  // namespace dim::os
