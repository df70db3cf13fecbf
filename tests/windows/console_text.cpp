// Started in the console of a program under test: writes the text of the console's active
// screen, its window row by row, to OUT_FILE whenever it changes (through a file beside it,
// renamed into place), until STOP_FILE exists. What a player sees in the console, read back.
//   console_text.exe OUT_FILE STOP_FILE
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

std::string screen_text() {
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return {};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::string text;
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    text = std::to_string(width) + "x" +
           std::to_string(info.srWindow.Bottom - info.srWindow.Top + 1) + "\n";
    std::vector<wchar_t> row(static_cast<std::size_t>(width));
    for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
      DWORD got = 0;
      ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(width),
                                  {info.srWindow.Left, y}, &got);
      std::wstring line(row.data(), got);
      line.erase(line.find_last_not_of(L' ') + 1);
      const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                        nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), n,
                          nullptr, nullptr);
      text += utf8 + "\n";
    }
  }
  CloseHandle(screen);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::wstring out = widen(argv[1]), stop = widen(argv[2]), next = out + L".new";
  std::string shown;
  for (int i = 0; i < 3000 && GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    const std::string text = screen_text();
    if (text != shown) {
      HANDLE f = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        CloseHandle(f);
        if (MoveFileExW(next.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING)) shown = text;
      }
    }
    Sleep(100);
  }
  return 0;
}
