#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "os/standard_streams.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

HANDLE handle_of(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

}  // namespace

bool is_terminal(StandardStream stream) { return is_console(handle_of(stream)); }

bool write_all(StandardStream stream, std::string_view bytes) {
  HANDLE h = handle_of(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  if (is_console(h)) {
    // The console takes characters, whatever its code page.
    const std::wstring wide = to_wide(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD done = 0;
      if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(rest.size()), &done, nullptr) ||
          done == 0)
        return false;
      rest.remove_prefix(done);
    }
    return true;
  }
  while (!bytes.empty()) {
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done == 0)
      return false;
    bytes.remove_prefix(done);
  }
  return true;
}

// A write to a pipe whose reader has gone fails already (ERROR_NO_DATA): nothing to do.
void ignore_broken_pipe() {}

void binary_standard_streams() {
  // The C library would write each "\n" as "\r\n": the program's output, its messages and its
  // traces are the same bytes on every system.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Windows's C library buffers standard error when it is a file or a pipe: a message must be
  // there when it is written, as everywhere else.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void leave_console_of_own() {
  // Started from Explorer: the console is this process's alone and its output goes there, not
  // to a file or a pipe someone reads.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1 && is_console(handle_of(StandardStream::Output)) &&
      is_console(handle_of(StandardStream::Error)))
    FreeConsole();
}

// Standard error is not held on Windows: what the libraries beneath write there goes through.
void StderrHold::hold() {}

std::string StderrHold::release() { return {}; }

}  // namespace dim::os
