/*
 * Wakes a waiting thread through a pipe and, when an event type is set, an SDL event too. Signals
 * are collected by a separate thread in sigwait, which records each one before it runs the
 * callback.
 */
#include "platform/sdl/wakeups.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <stdexcept>

namespace dim {

Wakeup::Wakeup() {
  // Non-blocking, so that take() can read until the pipe is empty and wake() does not wait on a
  // full one.
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

Wakeup::~Wakeup() {
  close(pipe_[0]);
  close(pipe_[1]);
}

void Wakeup::wake() {
  if (pending_.exchange(true)) return;  // already on its way
  if (const std::uint32_t type = event_type_) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
  const char byte = 1;
  [[maybe_unused]] const auto n = write(pipe_[1], &byte, 1);
}

bool Wakeup::take() {
  if (!pending_.exchange(false)) return false;
  char buf[64];
  while (read(pipe_[0], buf, sizeof buf) > 0) {}
  return true;
}

SignalCatcher::SignalCatcher(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &old_mask_);
  thread_ = std::thread([this] { loop(); });
}

SignalCatcher::~SignalCatcher() {
  stop_ = true;
  // Ends the thread's sigwait; stop_ is set first, so this SIGHUP is not recorded as a request to
  // end.
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

void SignalCatcher::loop() {
  for (;;) {
    int sig = 0;
    if (sigwait(&signals_, &sig) != 0) continue;
    if (stop_) return;
    if (sig == SIGINT) ++breaks_;
    else terminate_ = true;
    on_signal_();
  }
}

}  // namespace dim
