/*
 * Reads straight from a POSIX descriptor with no buffer of its own, so the descriptor's offset is
 * the only position, moved on by `read` and set back to 0 by `rewind`.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "os/input_file.h"
#include "os/translate.h"

namespace dim::os {

namespace {

int fd_of(std::intptr_t file) { return static_cast<int>(file); }

}  // namespace

struct InputFile::ReadAhead {};  // never needed: poll(2) waits for any file

InputFile InputFile::standard_input() { return InputFile(STDIN_FILENO, false); }

InputFile InputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(tr("cannot read {1}: {2}", {path, std::strerror(errno)}));
  struct stat st {};
  // A directory opens for reading without an error, so only its mode tells it apart.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // `fstat` succeeded, so `errno` holds no reason and the code is named outright.
    throw std::runtime_error(tr("cannot read {1}: {2}", {path, std::strerror(EISDIR)}));
  }
  return InputFile(fd, true);
}

InputFile::~InputFile() {
  if (owned_) ::close(fd_of(file_));
}

// The source keeps its number but no longer closes it, so one descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept : file_(other.file_), owned_(other.owned_) {
  other.owned_ = false;
}

WaitHandle InputFile::handle() const { return file_; }

// One system call, which may give less than asked: with 10 bytes left and room for 4096, Data with
// 10, then End.
ReadResult InputFile::read(char* buffer, std::size_t size) {
  const ssize_t got = ::read(fd_of(file_), buffer, size);
  if (got > 0) return {ReadResult::Status::Data, static_cast<std::size_t>(got), {}};
  if (got == 0) return {ReadResult::Status::End, 0, {}};
  if (errno == EINTR || errno == EAGAIN) return {ReadResult::Status::Again, 0, {}};
  return {ReadResult::Status::Failed, 0, std::strerror(errno)};
}

bool InputFile::is_regular() const {
  struct stat st {};
  return ::fstat(fd_of(file_), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t InputFile::size() const {
  struct stat st {};
  if (::fstat(fd_of(file_), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Fails on a pipe, which has no offset to set.
bool InputFile::rewind() { return ::lseek(fd_of(file_), 0, SEEK_SET) == 0; }

}  // namespace dim::os
