/*
 * Works on the three standard descriptors with system calls, beneath the C library's buffers. A
 * hold points descriptor 2 at a pipe and keeps a duplicate of the original in saved_, which also
 * tells whether a hold is active. release() undoes the swap before it drains the pipe.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/signals.h"
#include "os/standard_streams.h"

namespace dim::os {

namespace {

int descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return STDIN_FILENO;
    case StandardStream::Output: return STDOUT_FILENO;
    case StandardStream::Error: break;
  }
  return STDERR_FILENO;
}

}  // namespace

bool is_terminal(StandardStream stream) { return isatty(descriptor(stream)) != 0; }

bool open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return true;
}

bool write_all(StandardStream stream, std::string_view bytes) {
  return !write_whole(stream, bytes);
}

std::error_code write_whole(StandardStream stream, std::string_view bytes) {
  const int fd = descriptor(stream);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Once a request to end has arrived, EINTR is no longer retried and reaches the caller as
    // errc::interrupted.
    if (n < 0 && errno == EINTR && !end_signal_arrived()) continue;
    if (n < 0) return {errno, std::generic_category()};
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void binary_standard_streams() {}  // they are binary already

void StderrHold::hold() {
  int fds[2];
  if (saved_ >= 0 || pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  // Numbered 3 or above, so the copy never fills a closed standard descriptor.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    close(fds[0]);
    close(fds[1]);
    return;
  }
  close(fds[1]);
  pipe_ = fds[0];
}

std::string StderrHold::release() {
  if (saved_ < 0) return {};
  // This drops the writing end at descriptor 2, so the reads below can reach end of file; if a
  // child still holds a copy, O_NONBLOCK makes read fail on the empty pipe instead of waiting.
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  std::string held;
  char buf[4096];
  for (ssize_t n; (n = read(pipe_, buf, sizeof buf)) > 0;)
    held.append(buf, static_cast<std::size_t>(n));
  close(pipe_);
  pipe_ = -1;
  return held;
}

}  // namespace dim::os
