#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "os/wakeup.h"

namespace dim::os {

Wakeup::Wakeup(std::function<void()> also) : also_(std::move(also)) {
  int pipe[2];
  if (pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  watched_ = pipe[0];
  signalled_ = pipe[1];
}

Wakeup::~Wakeup() {
  close(static_cast<int>(watched_));
  close(static_cast<int>(signalled_));
}

void Wakeup::wake() {
  if (pending_.exchange(true)) return;  // already on its way
  if (also_) also_();
  nudge();
}

void Wakeup::nudge() const noexcept {
  const char byte = 1;
  // Nothing to do if the pipe is full: it is readable already.
  [[maybe_unused]] const auto n = write(static_cast<int>(signalled_), &byte, 1);
}

bool Wakeup::take() {
  char buf[64];
  while (read(static_cast<int>(watched_), buf, sizeof buf) > 0) {}
  return pending_.exchange(false);
}

}  // namespace dim::os
