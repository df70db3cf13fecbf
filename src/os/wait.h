// Waiting on the program's thread until a file can be read or a wake-up comes, whichever is
// first, or until a time-out.
#pragma once

#include <cstdint>
#include <string>

namespace dim::os {

// What a wait can watch: a file open for reading, or the reading side of a wake-up (a file
// descriptor on POSIX, an object's handle on Windows).
using WaitHandle = std::intptr_t;
inline constexpr WaitHandle kNoWaitHandle = -1;

struct WaitResult {
  bool input = false;  // the file can be read, or has ended: a read tells which
  bool woken = false;  // the wake-up has something for take()
  bool failed = false;
  std::string error;  // why the wait failed (an interruption is no failure: nothing ready)
};

// Waits up to timeout_ms (-1: without end, 0: only looks) for `input` and `wake`, either of
// which may be kNoWaitHandle.
WaitResult wait_for(WaitHandle input, WaitHandle wake, int timeout_ms);

}  // namespace dim::os
