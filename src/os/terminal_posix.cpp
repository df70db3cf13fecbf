#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "os/terminal.h"

namespace dim::os {

namespace {

// What a crash handler needs to give the terminal back: kept where it can reach it without
// taking a lock or allocating.
struct Restore {
  termios saved{};
  int restore_when = TCSANOW;
  volatile std::sig_atomic_t raw = 0;     // the saved settings are to be put back
  volatile std::sig_atomic_t screen = 0;  // `leave` is to be written
  std::array<char, 128> leave{};
  std::size_t leave_length = 0;
};
Restore g_restore;

}  // namespace

// write(2) and tcsetattr(3) only.
void give_terminal_back_now() noexcept {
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
    tcsetattr(STDIN_FILENO, g_restore.restore_when, &g_restore.saved);
  }
}

RawTerminal::RawTerminal(TerminalKeys keys, std::string screen_leave) {
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_restore.saved) == 0) {
    termios raw = g_restore.saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    if (keys == TerminalKeys::All) {
      raw.c_iflag &=
          static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
      raw.c_lflag &= static_cast<tcflag_t>(~(ECHONL | IEXTEN));
      raw.c_lflag |= ISIG;  // Ctrl+C stays the interrupt: the break
      raw.c_cc[VQUIT] = _POSIX_VDISABLE;
      raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
      raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    }
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Keys typed ahead of a whole terminal's release are not left for the shell.
    g_restore.restore_when = keys == TerminalKeys::All ? TCSAFLUSH : TCSANOW;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_restore.raw = 1;
  }
  if (!screen_leave.empty()) {
    const std::size_t n = std::min(screen_leave.size(), g_restore.leave.size());
    std::memcpy(g_restore.leave.data(), screen_leave.data(), n);
    g_restore.leave_length = n;
    g_restore.screen = 1;
  }
}

RawTerminal::~RawTerminal() { release(); }

void RawTerminal::release() { give_terminal_back_now(); }

std::optional<std::pair<int, int>> terminal_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return std::pair<int, int>{ws.ws_col, ws.ws_row};
}

}  // namespace dim::os
