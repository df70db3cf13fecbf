#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "os/small_file.h"
#include "os/system_error_windows.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

// The portable kinds in the C library's words, as on every other system; the rest in Windows'.
std::error_code system_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
    default: return windows_error(code);
  }
}

}  // namespace

SmallFile read_small_file(const std::string& path, std::size_t limit) {
  SmallFile out;
  const std::wstring wide = to_wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    out.error = system_error(code);
    out.status = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                     ? SmallFile::Status::Missing
                     : SmallFile::Status::Failed;
    return out;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.status = SmallFile::Status::Directory;
    return out;
  }
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    out.error = system_error(code);
    out.status =
        code == ERROR_FILE_NOT_FOUND ? SmallFile::Status::Missing : SmallFile::Status::Failed;
    return out;
  }
  LARGE_INTEGER size{};
  // A device or a pipe (a console, "CON", a named pipe) is refused before anything is read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    out.status = SmallFile::Status::NotRegular;
  } else if (!GetFileSizeEx(file, &size)) {
    out.error = system_error(GetLastError());
  } else if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
    out.status = SmallFile::Status::TooLarge;
  } else {
    // The file may grow while it is read: never more than one byte past the limit.
    std::string text(limit + 1, '\0');
    std::size_t have = 0;
    for (;;) {
      DWORD got = 0;
      const auto want = static_cast<DWORD>(std::min<std::size_t>(text.size() - have, 1u << 30));
      if (!ReadFile(file, text.data() + have, want, &got, nullptr)) {
        out.error = system_error(GetLastError());
        break;
      }
      have += got;
      if (got == 0 || have > limit) {
        text.resize(have);
        out.status = have > limit ? SmallFile::Status::TooLarge : SmallFile::Status::Read;
        if (have <= limit) out.text = std::move(text);
        break;
      }
    }
  }
  CloseHandle(file);
  return out;
}

}  // namespace dim::os
