/*
 * Turns the stop signals into a flag and a byte in a non-blocking pipe, kept at file scope because
 * a signal handler is given no object to work on. The constructor makes the pipe before it
 * installs the handlers, and the destructor puts the old handlers back before it closes the pipe,
 * so that a signal in between finds it open.
 */
#include "os/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace dim {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_requested = 0;
int g_wake[2] = {-1, -1};
// The handler that was there for kSignals[i] is kept at index i.
struct sigaction g_before[3];

extern "C" void on_stop_signal(int) {
  g_requested = 1;
  const char byte = 1;
  // Nothing to do if the pipe is full: it is readable already.
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
}

}  // namespace

StopSignals::StopSignals() {
  g_requested = 0;
  if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_before[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_before[i], nullptr);
  ::close(g_wake[0]);
  ::close(g_wake[1]);
  g_wake[0] = g_wake[1] = -1;
}

bool StopSignals::requested() const { return g_requested != 0; }

int StopSignals::wake_fd() const { return g_wake[0]; }

}  // namespace dim
