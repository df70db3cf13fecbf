#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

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

std::string folder_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// Whether following the link at `path` is what the kernel's own guard against planted links
// forbids: a link in a sticky folder that everyone may write into, owned neither by this user
// nor by the folder's owner. The program keeps to that rule also where the guard is off.
bool planted_link(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  struct stat dir {};
  if (::stat(folder_of(path).c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0) return false;
  return link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

// Whether any step of `path` (each folder on the way, and the name itself) is a planted link.
bool planted_on_the_way(const std::string& path) {
  std::filesystem::path prefix;
  for (const auto& part : std::filesystem::path(path)) {
    prefix /= part;
    if (part != "/" && planted_link(prefix.string())) return true;
  }
  return false;
}

// open() as given, but never through a planted link. The name itself is opened without
// following a link first, so that a link planted after the look is not followed either.
int open_unplanted(const std::string& path, int flags, std::error_code& error) {
  if (planted_on_the_way(path)) {
    error = make_error_code(Refusal::PlantedLink);
    return -1;
  }
  // A FIFO waits in open for its reader: a signal that asks the run to end gives that up.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && again_after(errno));
  if (fd < 0 && errno == ELOOP) {
    if (planted_link(path)) {
      error = make_error_code(Refusal::PlantedLink);
      return -1;
    }
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && again_after(errno));
  }
  if (fd < 0) error = from_errno(errno);
  else error.clear();
  return fd;
}

}  // namespace

std::error_code last_error() { return from_errno(errno ? errno : EIO); }

void clear_error() { errno = 0; }

// ---- WrittenFile -------------------------------------------------------------------------------

WrittenFile WrittenFile::standard_output() { return {STDOUT_FILENO, false}; }

WrittenFile WrittenFile::standard_error_copy() {
  // A terminal is the screen's own: what goes there waits while it is held.
  if (isatty(STDERR_FILENO)) return {STDERR_FILENO, false};
  const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return {STDERR_FILENO, false};
  return {fd, true};
}

WrittenFile WrittenFile::appending(const std::string& path, std::error_code& error) {
  const int fd = open_unplanted(path, O_WRONLY | O_APPEND | O_CREAT, error);
  if (fd < 0) return {};
  return {fd, true};
}

WrittenFile WrittenFile::output(const std::string& path, std::error_code& error) {
  if (planted_on_the_way(path)) {
    error = make_error_code(Refusal::PlantedLink);
    return {};
  }
  // Made new where nothing is there (which never follows a link), so that a run that cannot
  // start knows what to take back.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    WrittenFile made(fd, true);
    made.made_ = path;
    error.clear();
    return made;
  }
  if (errno != EEXIST) {
    error = from_errno(errno);
    return {};
  }
  fd = open_unplanted(path, O_WRONLY | O_CREAT, error);
  if (fd < 0) return {};
  return {fd, true};
}

void WrittenFile::close() {
  if (owned_) ::close(fd_of(handle_));
  handle_ = kNoHandle;
  owned_ = false;
  made_.clear();
}

std::error_code WrittenFile::truncate(std::uint64_t size) {
  if (!is_open()) return from_errno(EBADF);
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) return from_errno(errno);
  if (!S_ISREG(st.st_mode)) return {};
  if (::ftruncate(fd_of(handle_), static_cast<off_t>(size)) != 0) return from_errno(errno);
  return {};
}

void WrittenFile::discard() {
  const std::string made = made_;
  close();
  if (!made.empty()) ::unlink(made.c_str());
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
  std::error_code error;
  const int fd = open_unplanted(path, O_RDWR, error);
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

// ---- Files of the program's own naming -------------------------------------------------------

namespace {

bool is_sticky(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

OwnFile::OwnFile(std::string path, std::error_code& error) : path_(std::move(path)) {
  const std::filesystem::path target(path_);
  std::random_device random;
  // A name nobody can foresee, made new: a link or a file put there first only costs a try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        (target.parent_path() /
         ("." + target.filename().string() + "." + std::to_string(random() % 1000000000u) + ".new"))
            .string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = from_errno(errno);
      return;
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      error = from_errno(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return;
    }
    temp_ = temp;
    error.clear();
    return;
  }
  error = from_errno(EEXIST);
}

OwnFile::~OwnFile() {
  if (stream_) std::fclose(stream_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::error_code OwnFile::place() {
  if (!stream_) return from_errno(EBADF);
  errno = 0;
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  std::error_code error = flushed ? std::error_code{} : last_error();
  errno = 0;
  if (std::fclose(stream_) != 0 && !error) error = last_error();
  stream_ = nullptr;
  if (!error) {
    // Only a regular file is replaced; in a sticky folder, only one of this user's.
    struct stat there {};
    if (::lstat(path_.c_str(), &there) == 0 &&
        (!S_ISREG(there.st_mode) || (there.st_uid != ::geteuid() && is_sticky(folder_of(path_)))))
      error = make_error_code(Refusal::InTheWay);
    else if (::rename(temp_.c_str(), path_.c_str()) != 0) error = from_errno(errno);
    else temp_.clear();
  }
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  return error;
}

std::error_code replace_file(const std::string& path, std::string_view text) {
  if (const std::error_code error = check_own_folder(folder_of(path))) return error;
  std::error_code error;
  OwnFile file(path, error);
  if (error) return error;
  std::fwrite(text.data(), 1, text.size(), file.stream());
  return file.place();
}

std::error_code check_own_folder(const std::string& dir) {
  if (planted_on_the_way(dir)) return make_error_code(Refusal::PlantedLink);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return from_errno(ENOTDIR);
  if ((st.st_mode & S_ISVTX) != 0) return {};
  // Another user: anyone, a group other than this user's own, or an owner other than this
  // user (root aside, who may write anywhere anyway).
  const bool others = (st.st_mode & S_IWOTH) != 0 ||
                      ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid()) ||
                      ((st.st_mode & S_IWUSR) != 0 && st.st_uid != ::geteuid() && st.st_uid != 0);
  if (others) return make_error_code(Refusal::SharedFolder);
  return {};
}

std::error_code remove_own_files(const std::string& dir,
                                 const std::function<bool(std::string_view name)>& ours) {
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return from_errno(errno);
  DIR* listing = ::fdopendir(dir_fd);
  if (!listing) {
    const std::error_code error = from_errno(errno);
    ::close(dir_fd);
    return error;
  }
  struct stat folder {};
  const bool sticky = ::fstat(dir_fd, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0;
  std::error_code first;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!ours(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || (sticky && st.st_uid != ::geteuid())) continue;
    // unlinkat() removes the name, never what a link would lead to.
    if (::unlinkat(dir_fd, entry->d_name, 0) != 0 && !first) first = from_errno(errno);
  }
  ::closedir(listing);
  return first;
}

// ---- Folders and devices -----------------------------------------------------------------------

std::error_code check_writable_folder(const std::string& dir) {
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return from_errno(errno);
  return {};
}

bool may_read_and_write(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) == 0;
}

}  // namespace dim::os
