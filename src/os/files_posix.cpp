#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "os/signals.h"

namespace dim::os {

namespace {

std::error_code from_errno(int e) { return {e, std::generic_category()}; }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// A call that a signal cut short is made again, unless the signal asked the run to end: a pipe
// nobody reads must not hold the end up.
bool again_after(int error) { return error == EINTR && !end_signal_arrived(); }

// All of `n` bytes at `offset`, going on after a short write or a signal.
std::error_code pwrite_all(int fd, std::uint64_t offset, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    const ssize_t done = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (done < 0) {
      if (again_after(errno)) continue;
      return from_errno(errno);
    }
    if (done == 0) return std::io_errc::stream;
    p += done;
    n -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return {};
}

}  // namespace

std::error_code last_error() { return from_errno(errno ? errno : EIO); }

void clear_error() { errno = 0; }

// ---- WrittenFile -------------------------------------------------------------------------------

WrittenFile WrittenFile::standard_output() { return {STDOUT_FILENO, false}; }

WrittenFile WrittenFile::appending(const std::string& path, std::error_code& error) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && again_after(errno));
  if (fd < 0) {
    error = from_errno(errno);
    return {};
  }
  error.clear();
  return {fd, true};
}

WrittenFile::~WrittenFile() {
  if (owned_) ::close(fd_of(handle_));
}

WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_) {
  other.handle_ = kNoHandle;
  other.owned_ = false;
}

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
  if (this != &other) {
    if (owned_) ::close(fd_of(handle_));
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
    const ssize_t n = ::write(fd_of(handle_), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (again_after(errno)) continue;
      return from_errno(errno);
    }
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = from_errno(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    error = from_errno(errno);
    ::close(fd);
    std::remove(path.c_str());
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code write_at(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t n) {
  return pwrite_all(::fileno(file), offset, bytes, n);
}

// ---- FileInPlace -------------------------------------------------------------------------------

FileInPlace::FileInPlace(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
}

FileInPlace::~FileInPlace() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

bool FileInPlace::truncate(std::uint64_t size) {
  return size_ && ::ftruncate(fd_of(handle_), static_cast<off_t>(size)) == 0;
}

bool FileInPlace::write_at(std::uint64_t offset, const void* bytes, std::size_t n) {
  return size_ && !pwrite_all(fd_of(handle_), offset, bytes, n);
}

// ---- Whole files and folders -------------------------------------------------------------------

std::error_code replace_file(const std::string& path, std::string_view text) {
  // Another process writing the same file at the same time uses a name of its own.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  errno = 0;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      const std::error_code error = last_error();
      out.close();
      std::remove(temp.c_str());
      return error;
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) std::remove(temp.c_str());
  return error;
}

std::error_code check_writable_folder(const std::string& dir) {
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return from_errno(errno);
  return {};
}

bool may_read_and_write(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) == 0;
}

}  // namespace dim::os
