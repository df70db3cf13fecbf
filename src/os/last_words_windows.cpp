// Plain system calls only, by the file's UTF-8 name as a wide one: this runs while the rest of
// the program may hold any lock.
#include <windows.h>

#include "os/last_words.h"

namespace dim::os {

namespace {

// Without the heap: a path that does not fit is not mended.
constexpr int kLongestPath = 1024;

bool wide_path(const char* path, wchar_t (&wide)[kLongestPath]) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kLongestPath) > 0;
}

bool is_plain_file(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

std::int64_t regular_file_size_now(const char* path) noexcept {
  wchar_t wide[kLongestPath];
  if (!wide_path(path, wide)) return -1;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      !is_plain_file(data.dwFileAttributes))
    return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

bool mend_file_now(const char* path, std::uint64_t size, std::uint64_t offset, const void* bytes,
                   std::size_t n) noexcept {
  wchar_t wide[kLongestPath];
  if (!wide_path(path, wide)) return false;
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  bool ok = GetFileType(file) == FILE_TYPE_DISK &&
            SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  at.QuadPart = static_cast<LONGLONG>(offset);
  ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (ok && n > 0) {
    DWORD done = 0;
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    ok = WriteFile(file, p, want, &done, nullptr) && done > 0;
    p += done;
    n -= done;
  }
  CloseHandle(file);
  return ok;
}

}  // namespace dim::os
