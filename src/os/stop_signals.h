// SIGINT, SIGTERM and SIGHUP taken as a request to end the run, for a machine without a window:
// the program ends through its end sequence, so that everything it records is complete.
#pragma once

namespace dim {

// While one lives, the three signals set a flag and make wake_fd() readable (so that a wait for
// input can be woken); the handlers that were there before come back when it goes.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool requested() const;
  int wake_fd() const;
};

}  // namespace dim
