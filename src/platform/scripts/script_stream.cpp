#include "platform/scripts/script_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dim {

ScriptStream::ScriptStream(const std::string& path, KeyScriptForm form)
    // clang-format off
    : form_(form), reader_(form) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  owned_ = true;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(EISDIR));
  }
}

ScriptStream::~ScriptStream() {
  if (owned_) ::close(fd_);
}

bool ScriptStream::pull(std::deque<ScriptItem>& out, bool block, int wake_fd) {
  for (;;) {
    while (const auto item = reader_.next()) out.push_back(*item);
    if (ended_) return false;

    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, block ? -1 : 0);
    if (n < 0 && errno != EINTR)
      throw std::runtime_error(std::string("cannot read the key script: ") + std::strerror(errno));
    if (n <= 0 || (fds[0].revents == 0)) return true;  // nothing yet, or woken

    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::runtime_error(std::string("cannot read the key script: ") + std::strerror(errno));
    }
    // clang-format on
    if (got == 0) {
      ended_ = true;
      reader_.finish();
      continue;
    }
    const std::size_t before = out.size();
    reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    while (const auto item = reader_.next()) out.push_back(*item);
    // Blocking: back only with an item, or at the end (a half item waits for the rest).
    if (!block || out.size() > before) return true;
  }
}

bool ScriptStream::check_whole() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  KeyScriptReader check(form_);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot read the key script: ") + std::strerror(errno));
    }
    if (got == 0) break;
    check.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    while (check.next()) {}
  }
  check.finish();
  while (check.next()) {}
  return ::lseek(fd_, 0, SEEK_SET) == 0;
}

}  // namespace dim
