/*
 * Waits with one poll(2) over the handles that are given, packed at the front of the array, and
 * sorts the answer into input and wake-up.
 */
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "os/wait.h"

namespace dim::os {

WaitResult wait_for(WaitHandle input, WaitHandle wake, int timeout_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  int input_at = -1, wake_at = -1;
  if (input != kNoWaitHandle) {
    input_at = static_cast<int>(count);
    fds[count++] = {static_cast<int>(input), POLLIN, 0};
  }
  if (wake != kNoWaitHandle) {
    wake_at = static_cast<int>(count);
    fds[count++] = {static_cast<int>(wake), POLLIN, 0};
  }
  WaitResult result;
  const int n = ::poll(fds, count, timeout_ms);
  if (n < 0) {
    if (errno != EINTR) {
      result.failed = true;
      result.error = std::strerror(errno);
    }
    return result;
  }
  if (n == 0) return result;
  // Any event counts here, POLLHUP and POLLERR too, since a read then tells the end or the error;
  // the wake-up counts only with POLLIN.
  if (input_at >= 0) result.input = fds[input_at].revents != 0;
  if (wake_at >= 0) result.woken = (fds[wake_at].revents & POLLIN) != 0;
  return result;
}

}  // namespace dim::os
