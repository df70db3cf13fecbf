#include "platform/text/terminal.h"

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace dim {

namespace {

// What the signal handlers need to give the terminal back: kept where a handler can reach it
// without taking a lock or allocating.
struct Restore {
  termios saved{};
  volatile sig_atomic_t raw = 0;     // the saved settings are to be put back
  volatile sig_atomic_t screen = 0;  // `leave` is to be written
  std::array<char, 128> leave{};
  std::size_t leave_length = 0;
};
Restore g_restore;

// Async-signal-safe: write(2) and tcsetattr(3) only.
void give_back_terminal() {
  if (g_restore.screen) {
    g_restore.screen = 0;
    std::size_t done = 0;
    while (done < g_restore.leave_length) {
      const ssize_t n =
          ::write(STDOUT_FILENO, g_restore.leave.data() + done, g_restore.leave_length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  if (g_restore.raw) {
    g_restore.raw = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_restore.saved);
  }
}

SignalCounts g_signals;
int g_wake_fd = -1;

void wake() {
  const int saved = errno;
  const char byte = 1;
  if (g_wake_fd >= 0) [[maybe_unused]]
    const auto n = ::write(g_wake_fd, &byte, 1);
  errno = saved;
}

void on_signal(int sig) {
  switch (sig) {
    case SIGINT: ++g_signals.interrupts; break;
    case SIGWINCH: g_signals.resized = true; break;
    default: g_signals.end = true; break;
  }
  wake();
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, std::size(kCrashSignals)> g_old_crash{};
std::array<struct sigaction, std::size(kEndSignals)> g_old_end{};

void on_crash(int sig) {
  give_back_terminal();
  // What would have happened without us: the previous handler, or the default end.
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
  raise(sig);
}

}  // namespace

TerminalHold::TerminalHold(bool raw_input, std::string screen_leave) {
  if (raw_input && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_restore.saved) == 0) {
    termios raw = g_restore.saved;
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    raw.c_lflag |= ISIG;  // Ctrl+C stays the interrupt: the break
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_restore.raw = 1;
  }
  if (!screen_leave.empty()) {
    const std::size_t n = std::min(screen_leave.size(), g_restore.leave.size());
    std::memcpy(g_restore.leave.data(), screen_leave.data(), n);
    g_restore.leave_length = n;
    g_restore.screen = 1;
  }
}

TerminalHold::~TerminalHold() { release(); }

void TerminalHold::release() { give_back_terminal(); }

std::optional<std::pair<int, int>> terminal_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return std::pair<int, int>{ws.ws_col, ws.ws_row};
}

SignalCounts& install_signal_handlers(int wake_fd) {
  g_wake_fd = wake_fd;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    sigaction(kEndSignals[i], &sa, &g_old_end[i]);
  struct sigaction crash {};
  crash.sa_handler = on_crash;
  sigemptyset(&crash.sa_mask);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &crash, &g_old_crash[i]);
  return g_signals;
}

void remove_signal_handlers() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    sigaction(kEndSignals[i], &g_old_end[i], nullptr);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &g_old_crash[i], nullptr);
  g_wake_fd = -1;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace dim
