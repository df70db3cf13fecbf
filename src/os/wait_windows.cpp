/*
 * Waits until either handle is signalled, or sleeps out the time when neither is given, as poll(2)
 * does with an empty set. Unless the wait failed or timed out, each given handle is then tested on
 * its own.
 */
#include <windows.h>

#include "os/wait.h"

namespace dim::os {

namespace {

// A time-out of 0 tests the state without waiting.
bool signalled(WaitHandle handle) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0;
}

}  // namespace

WaitResult wait_for(WaitHandle input, WaitHandle wake, int timeout_ms) {
  HANDLE handles[2];
  DWORD count = 0;
  if (input != kNoWaitHandle) handles[count++] = reinterpret_cast<HANDLE>(input);
  if (wake != kNoWaitHandle) handles[count++] = reinterpret_cast<HANDLE>(wake);
  const DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  WaitResult result;
  // Still WAIT_TIMEOUT after the sleep, so that path returns an empty result.
  DWORD got = WAIT_TIMEOUT;
  if (count > 0) {
    got = WaitForMultipleObjects(count, handles, FALSE, timeout);
  } else {
    Sleep(timeout);
  }
  if (got == WAIT_FAILED) {
    result.failed = true;
    result.error = "cannot wait (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  if (got == WAIT_TIMEOUT) return result;
  // The wait names the first that is ready: both are looked at, as poll(2) tells of both.
  if (input != kNoWaitHandle) result.input = signalled(input);
  if (wake != kNoWaitHandle) result.woken = signalled(wake);
  return result;
}

}  // namespace dim::os
