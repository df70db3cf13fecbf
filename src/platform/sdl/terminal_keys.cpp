/*
 * Turns terminal input into one key stroke: the terminal goes into single-key mode, a poll waits
 * for input or a wake-up, and the bytes of one read are translated together as a single key. The
 * old settings return on every way out.
 */
#include "platform/sdl/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "platform/sdl/keyboard.h"

namespace dim {

namespace {

// The terminal in single-key mode for as long as it lives.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    // ISIG is left as it was: where it is set, Ctrl+C still raises SIGINT instead of arriving as
    // byte 3.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

KeyStroke terminal_key(std::string_view bytes) {
  // The bytes must not be empty; read_terminal_key returns earlier when nothing was read.
  const auto first = static_cast<unsigned char>(bytes.front());
  switch (first) {
    case '\r':
    case '\n': return make_stroke(Key::Enter, 0, {});
    case 27: return make_stroke(Key::Esc, 0, {});
    case 8:
    case 127: return make_stroke(Key::Backspace, 0, {});
    case '\t': return make_stroke(Key::Tab, 0, {});
    default: break;
  }
  if (first < 32) {
    // Byte 1 becomes 'a' with ctrl, and byte 26 becomes 'z' (26 - 1 + 97 = 122).
    return make_stroke(Key::Char, static_cast<std::uint8_t>(first - 1 + 'a'), {.ctrl = true});
  }
  std::size_t pos = 0;
  const auto c = next_cp437_of_utf8(bytes, pos);
  return make_stroke(Key::Char, c.value_or('?'), {});
}

// clang-format off
std::optional<KeyStroke> read_terminal_key(int wake_fd, int timeout_ms) {
  RawTerminal raw;
  std::array<pollfd, 2> fds{{{wake_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
  // A wake-up alone gives no key, and wake_fd is not read here, so it stays readable.
  if (::poll(fds.data(), fds.size(), timeout_ms) <= 0 || !(fds[1].revents & POLLIN)) {
    return std::nullopt;
  }
  char buf[16];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) return std::nullopt;
  return terminal_key(std::string_view(buf, static_cast<std::size_t>(n)));
}
// clang-format on

}  // namespace dim
