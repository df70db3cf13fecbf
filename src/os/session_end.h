// The end of the desktop session (the user logs off, the machine shuts down) as a request to end
// the run. Where the system tells a program with windows of it through its windows' messages, and
// ends the process once they are answered, the answer is held until the watch goes (the run has
// ended in order, its files whole), for a few seconds at most. Elsewhere the session's end comes
// as a signal (signals.h), and the watch does nothing.
#pragma once

#include <functional>
#include <memory>

namespace dim::os {

class SessionEndWatch {
 public:
  // `on_end` runs once, on a thread of the watch's own, when the session ends.
  explicit SessionEndWatch(std::function<void()> on_end);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dim::os
