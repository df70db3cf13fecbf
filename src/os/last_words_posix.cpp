/*
 * Measures and repairs a file by its path with bare system calls, keeping no state between calls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/last_words.h"

namespace dim::os {

std::int64_t regular_file_size_now(const char* path) noexcept {
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool mend_file_now(const char* path, std::uint64_t size, std::uint64_t offset, const void* bytes,
                   std::size_t n) noexcept {
  // O_NONBLOCK keeps a FIFO at `path` from stalling the open, and O_NOFOLLOW makes it fail on a
  // symbolic link.
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // The cut comes before the writing, so bytes past `size` lengthen the file again: size 10,
  // offset 8 and n 4 leave 12 bytes.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (ok && n > 0) {
    const ssize_t done = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    ok = done > 0;
    if (!ok) break;
    p += done;
    n -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  ::close(fd);
  return ok;
}

}  // namespace dim::os
