#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "os/wakeup.h"

namespace dim::os {

Wakeup::Wakeup(std::function<void()> also) : also_(std::move(also)) {
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

Wakeup::~Wakeup() {
  close(pipe_[0]);
  close(pipe_[1]);
}

void Wakeup::wake() {
  if (pending_.exchange(true)) return;  // already on its way
  if (also_) also_();
  nudge();
}

void Wakeup::nudge() const noexcept {
  const char byte = 1;
  // Nothing to do if the pipe is full: it is readable already.
  [[maybe_unused]] const auto n = write(pipe_[1], &byte, 1);
}

bool Wakeup::take() {
  char buf[64];
  while (read(pipe_[0], buf, sizeof buf) > 0) {}
  return pending_.exchange(false);
}

}  // namespace dim::os
