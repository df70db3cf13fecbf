#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "os/own_console.h"

namespace dim::os {

namespace {

bool is_console(DWORD place) {
  const HANDLE h = GetStdHandle(place);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// What standard error says once the console is gone: a file of this run's own in the user's
// temporary folder, made new, and removed with the last handle to it (at the process's end).
HANDLE g_kept = INVALID_HANDLE_VALUE;

HANDLE new_kept_file() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return INVALID_HANDLE_VALUE;
  const std::wstring name = std::wstring(folder, n) + L"dimmelborg-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64()) + L".txt";
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The C library's descriptor `fd` and the system's standard handle at `place` on `handle`,
// which the descriptor owns from then on; on the device that takes everything when there is
// none.
void put_standard(int fd, DWORD place, HANDLE handle) {
  int opened = -1;
  if (handle != INVALID_HANDLE_VALUE)
    opened = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (opened < 0) opened = _open("NUL", _O_WRONLY | _O_BINARY);
  if (opened < 0) return;
  if (opened != fd) {
    _dup2(opened, fd);
    _close(opened);
  }
  SetStdHandle(place, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// Wine started from a terminal gives the program a console whose window is never shown: the
// terminal's, whose shell is no Windows process and so in no list of the console's.
bool in_a_terminal_under_wine() {
  const HMODULE system = GetModuleHandleW(L"ntdll.dll");
  const bool wine = system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
  return wine && !IsWindowVisible(GetConsoleWindow());
}

}  // namespace

bool in_console_of_own() {
  // A shell that started the program shares its console: two processes or more.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 && is_console(STD_OUTPUT_HANDLE) &&
         is_console(STD_ERROR_HANDLE) && !in_a_terminal_under_wine();
}

void leave_console_of_own() {
  if (g_kept != INVALID_HANDLE_VALUE || !in_console_of_own()) return;
  const HANDLE kept = new_kept_file();
  HANDLE writing = INVALID_HANDLE_VALUE;
  if (kept != INVALID_HANDLE_VALUE) {
    if (DuplicateHandle(GetCurrentProcess(), kept, GetCurrentProcess(), &writing, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
      g_kept = kept;
    else CloseHandle(kept);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  FreeConsole();
  put_standard(1, STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
  put_standard(2, STD_ERROR_HANDLE, writing);
}

std::string kept_messages() {
  if (g_kept == INVALID_HANDLE_VALUE) return {};
  std::fflush(stderr);
  // Read by offset from its start; the writes go on at its end.
  std::string text;
  char block[4096];
  while (text.size() < (1u << 16)) {  // more than a message box shows
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(text.size());
    DWORD got = 0;
    if (!ReadFile(g_kept, block, sizeof block, &got, &at) || got == 0) break;
    text.append(block, got);
  }
  LARGE_INTEGER nothing{};
  SetFilePointerEx(g_kept, nothing, nullptr, FILE_END);
  return text;
}

}  // namespace dim::os
