/*
 * Opens the path, asks the open descriptor what it is, and reads a regular file within the limit.
 * The checks use fstat on the descriptor rather than the path, so they describe the very file that
 * is read. The status starts as Failed and is replaced where more is known, so a failed fstat or
 * read only has to set the error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "os/small_file.h"

namespace dim::os {

namespace {

std::error_code system_error(int code) { return {code, std::generic_category()}; }

}  // namespace

SmallFile read_small_file(const std::string& path, std::size_t limit) {
  SmallFile out;
  // Not blocking: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    out.error = system_error(errno);
    out.status = errno == ENOENT ? SmallFile::Status::Missing : SmallFile::Status::Failed;
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.error = system_error(errno);
  } else if (S_ISDIR(st.st_mode)) {
    out.status = SmallFile::Status::Directory;
  } else if (!S_ISREG(st.st_mode)) {
    out.status = SmallFile::Status::NotRegular;
  } else if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    out.status = SmallFile::Status::TooLarge;
  } else {
    // The file may grow while it is read: never more than one byte past the limit.
    std::string text(limit + 1, '\0');
    std::size_t have = 0;
    for (;;) {
      const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        out.error = system_error(errno);
        break;
      }
      have += static_cast<std::size_t>(got);
      // With a limit of 10 the buffer holds 11 bytes: a 10-byte file leaves room for another read,
      // whose 0 marks the end, while an eleventh byte means TooLarge.
      if (got == 0 || have > limit) {
        text.resize(have);
        out.status = have > limit ? SmallFile::Status::TooLarge : SmallFile::Status::Read;
        if (have <= limit) out.text = std::move(text);
        break;
      }
    }
  }
  ::close(fd);
  return out;
}

}  // namespace dim::os
