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
  termios raw_mode{};
  int restore_when = TCSANOW;
  volatile std::sig_atomic_t raw = 0;       // the saved settings are to be put back
  volatile std::sig_atomic_t screen = 0;    // `leave` is to be written
  volatile std::sig_atomic_t lent_raw = 0;  // given back for a stop: to be taken again
  volatile std::sig_atomic_t lent_screen = 0;
  std::array<char, 128> leave{};
  std::size_t leave_length = 0;
  std::array<char, 128> enter{};
  std::size_t enter_length = 0;
};
Restore g_restore;

// write(2) only.
void write_now(const char* bytes, std::size_t length) noexcept {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void copy_into(std::array<char, 128>& to, std::size_t& length, const std::string& from) {
  length = std::min(from.size(), to.size());
  std::memcpy(to.data(), from.data(), length);
}

}  // namespace

// write(2) and tcsetattr(3) only.
void give_terminal_back_now() noexcept {
  g_restore.lent_raw = 0;
  g_restore.lent_screen = 0;
  if (g_restore.screen) {
    g_restore.screen = 0;
    write_now(g_restore.leave.data(), g_restore.leave_length);
  }
  if (g_restore.raw) {
    g_restore.raw = 0;
    tcsetattr(STDIN_FILENO, g_restore.restore_when, &g_restore.saved);
  }
}

void lend_terminal_now() noexcept {
  const std::sig_atomic_t raw = g_restore.raw, screen = g_restore.screen;
  give_terminal_back_now();
  g_restore.lent_raw = raw;
  g_restore.lent_screen = screen;
}

void take_terminal_again_now() noexcept {
  if (g_restore.lent_raw) {
    g_restore.lent_raw = 0;
    // The shell may have changed the settings meanwhile: they are what is given back next.
    tcgetattr(STDIN_FILENO, &g_restore.saved);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.raw_mode) == 0) g_restore.raw = 1;
  }
  if (g_restore.lent_screen) {
    g_restore.lent_screen = 0;
    write_now(g_restore.enter.data(), g_restore.enter_length);
    g_restore.screen = 1;
  }
}

RawTerminal::RawTerminal(TerminalKeys keys, const std::string& screen_leave,
                         const std::string& screen_enter) {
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
    g_restore.raw_mode = raw;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_restore.raw = 1;
  }
  copy_into(g_restore.enter, g_restore.enter_length, screen_enter);
  if (!screen_leave.empty()) {
    copy_into(g_restore.leave, g_restore.leave_length, screen_leave);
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
