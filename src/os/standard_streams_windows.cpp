#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "os/console_screen_windows.h"
#include "os/standard_streams.h"
#include "os/system_error_windows.h"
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

bool open_closed_standard_streams() {
  // A process may be started with no handle at all in a standard place: the device that takes
  // and gives nothing stands there, for the C library and for the system's own calls.
  bool ok = true;
  const DWORD places[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd < 3; ++fd) {
    HANDLE h = GetStdHandle(places[fd]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    const int opened = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (opened < 0) {
      ok = false;
      continue;
    }
    if (opened != fd) {
      if (_dup2(opened, fd) != 0) ok = false;
      _close(opened);
    }
    SetStdHandle(places[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  }
  return ok;
}

namespace {

std::error_code failed_write() {
  const DWORD code = GetLastError();
  if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE)
    return std::make_error_code(std::errc::broken_pipe);
  return windows_error(code);
}

}  // namespace

bool write_all(StandardStream stream, std::string_view bytes) {
  return !write_whole(stream, bytes);
}

std::error_code write_whole(StandardStream stream, std::string_view bytes) {
  HANDLE h = handle_of(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE)
    return std::make_error_code(std::errc::bad_file_descriptor);
  if (stream == StandardStream::Output && console_screen_attached()) {
    draw_on_console_screen(bytes);  // the screen form's
    return {};
  }
  if (is_console(h)) {
    // The console takes characters, whatever its code page.
    const std::wstring wide = to_wide(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD done = 0;
      if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(rest.size()), &done, nullptr))
        return failed_write();
      if (done == 0) return std::make_error_code(std::errc::io_error);
      rest.remove_prefix(done);
    }
    return {};
  }
  while (!bytes.empty()) {
    DWORD done = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), want, &done, nullptr)) return failed_write();
    if (done == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(done);
  }
  return {};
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

namespace {

// A pipe cannot be written without blocking when it is full: a thread of the hold's own empties
// it as it fills, keeping the first kHeldMost bytes (the rest is dropped, as a full pipe drops
// it elsewhere). Standard error is one for the process: so is the hold.
constexpr std::size_t kHeldMost = 64 * 1024;

struct Held {
  HANDLE reader = nullptr;
  HANDLE thread = nullptr;
  HANDLE original = nullptr;  // standard error's handle, kept open through the hold
  std::string bytes;

  static DWORD WINAPI drain(void* self) {
    auto* held = static_cast<Held*>(self);
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(held->reader, buf, sizeof buf, &got, nullptr) && got > 0)
      held->bytes.append(
          buf, std::min<std::size_t>(got, kHeldMost - std::min(kHeldMost, held->bytes.size())));
    return 0;
  }
};
Held g_held;

}  // namespace

void StderrHold::hold() {
  if (saved_ >= 0) return;
  HANDLE reader = nullptr, writer = nullptr;
  if (!CreatePipe(&reader, &writer, nullptr, 0)) return;
  std::fflush(stderr);
  // The system's standard error handle stays open while the descriptor holds the pipe: a
  // library that keeps the handle writes through it again after the release, and never into
  // whatever a closed handle's number would name next.
  const HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
  const bool keeps = original == reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))) &&
                     SetHandleInformation(original, HANDLE_FLAG_PROTECT_FROM_CLOSE,
                                          HANDLE_FLAG_PROTECT_FROM_CLOSE);
  const int saved = _dup(_fileno(stderr));
  const int piped = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
  const bool redirected = saved >= 0 && piped >= 0 && _dup2(piped, _fileno(stderr)) == 0;
  if (keeps) SetHandleInformation(original, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0);
  if (!redirected) {
    if (saved >= 0) _close(saved);
    if (piped >= 0) _close(piped);
    else CloseHandle(writer);
    CloseHandle(reader);
    return;
  }
  _close(piped);  // standard error's descriptor holds the pipe now
  g_held.original = keeps ? original : nullptr;
  g_held.reader = reader;
  g_held.bytes.clear();
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
  saved_ = saved;
  pipe_ = 1;
  g_held.thread = CreateThread(nullptr, 0, &Held::drain, &g_held, 0, nullptr);
  if (!g_held.thread) (void)release();  // nothing would empty the pipe
}

std::string StderrHold::release() {
  if (saved_ < 0) return {};
  std::fflush(stderr);
  _dup2(saved_, _fileno(stderr));  // closes the pipe's last writing end: the thread sees its end
  SetStdHandle(STD_ERROR_HANDLE, g_held.original
                                     ? g_held.original
                                     : reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
  _close(saved_);
  saved_ = -1;
  pipe_ = -1;
  if (g_held.thread) {
    WaitForSingleObject(g_held.thread, INFINITE);
    CloseHandle(g_held.thread);
    g_held.thread = nullptr;
  }
  CloseHandle(g_held.reader);
  g_held.reader = nullptr;
  return std::move(g_held.bytes);
}

}  // namespace dim::os
