// Files through the C library's descriptors, opened by their UTF-8 names as wide ones, always
// in binary mode: the bytes written are the bytes in the file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "os/files.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

std::error_code from_errno(int e) { return {e, std::generic_category()}; }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// All of `n` bytes at `offset`, the descriptor's position put back after.
std::error_code pwrite_all(int fd, std::uint64_t offset, const void* bytes, std::size_t n) {
  const __int64 was = _telli64(fd);
  if (was < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0)
    return from_errno(errno);
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::error_code error;
  while (n > 0) {
    const int done = _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
    if (done < 0) {
      error = from_errno(errno);
      break;
    }
    if (done == 0) {
      error = std::io_errc::stream;
      break;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  _lseeki64(fd, was, SEEK_SET);
  return error;
}

}  // namespace

std::error_code last_error() { return from_errno(errno ? errno : EIO); }

void clear_error() { errno = 0; }

// ---- WrittenFile -------------------------------------------------------------------------------

WrittenFile WrittenFile::standard_output() { return {_fileno(stdout), false}; }

WrittenFile WrittenFile::appending(const std::string& path, std::error_code& error) {
  const int fd =
      _wopen(to_wide(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = from_errno(errno);
    return {};
  }
  error.clear();
  return {fd, true};
}

WrittenFile::~WrittenFile() {
  if (owned_) _close(fd_of(handle_));
}

WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_) {
  other.handle_ = kNoHandle;
  other.owned_ = false;
}

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
  if (this != &other) {
    if (owned_) _close(fd_of(handle_));
    handle_ = other.handle_;
    owned_ = other.owned_;
    other.handle_ = kNoHandle;
    other.owned_ = false;
  }
  return *this;
}

std::error_code WrittenFile::write(std::string_view bytes) {
  if (!is_open()) return from_errno(EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto want = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const int n = _write(fd_of(handle_), bytes.data() + done, want);
    if (n < 0) return from_errno(errno);
    if (n == 0) return std::io_errc::stream;
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// ---- Streams -----------------------------------------------------------------------------------

std::error_code write_through(std::FILE* file, std::string_view bytes) {
  errno = 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::fflush(file) == 0 && !std::ferror(file)) return {};
  const std::error_code error = last_error();
  std::clearerr(file);
  return error;
}

std::FILE* create_new_file(const std::string& path, std::error_code& error) {
  const int fd =
      _wopen(to_wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = from_errno(errno);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    error = from_errno(errno);
    _close(fd);
    _wremove(to_wide(path).c_str());
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code write_at(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t n) {
  return pwrite_all(_fileno(file), offset, bytes, n);
}

// ---- FileInPlace -------------------------------------------------------------------------------

FileInPlace::FileInPlace(const std::string& path) {
  const int fd = _wopen(to_wide(path).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return;
  handle_ = fd;
  struct _stat64 st {};
  if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileInPlace::~FileInPlace() {
  if (handle_ >= 0) _close(fd_of(handle_));
}

bool FileInPlace::truncate(std::uint64_t size) {
  return size_ && _chsize_s(fd_of(handle_), static_cast<__int64>(size)) == 0;
}

bool FileInPlace::write_at(std::uint64_t offset, const void* bytes, std::size_t n) {
  return size_ && !pwrite_all(fd_of(handle_), offset, bytes, n);
}

// ---- Whole files and folders -------------------------------------------------------------------

std::error_code replace_file(const std::string& path, std::string_view text) {
  // Another process writing the same file at the same time uses a name of its own.
  const std::wstring temp = to_wide(path + ".new" + std::to_string(GetCurrentProcessId()));
  errno = 0;
  {
    std::ofstream out(std::filesystem::path(temp), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      const std::error_code error = last_error();
      out.close();
      _wremove(temp.c_str());
      return error;
    }
  }
  if (!MoveFileExW(temp.c_str(), to_wide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    _wremove(temp.c_str());
    return {static_cast<int>(code), std::system_category()};
  }
  return {};
}

std::error_code check_writable_folder(const std::string& dir) {
  const DWORD attributes = GetFileAttributesW(to_wide(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return from_errno(ENOENT);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return from_errno(ENOTDIR);
  // A folder's read-only mark means nothing to Windows: whether a file can be made there is
  // found by making one.
  const std::wstring probe =
      to_wide(dir + "\\.dimmelborg-probe" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return from_errno(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
  CloseHandle(h);
  return {};
}

bool may_read_and_write(const std::string& path) { return _waccess(to_wide(path).c_str(), 6) == 0; }

}  // namespace dim::os
