#include "platform/recording/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "machine/cp437.h"
#include "machine/errors.h"

namespace dim {

// ---- Printer -----------------------------------------------------------------------------------

std::uint16_t printer_error(int e, bool opening) {
  switch (e) {
    case ENOSPC: return err::kOutOfPaper;
    case EACCES:
    case EROFS:
    case EPERM: return err::kPermissionDenied;
    case ENOENT:
    case ENXIO:
    case ENODEV: return err::kDeviceUnavailable;
    case EIO: return err::kDeviceFault;
    default: return opening ? err::kDeviceUnavailable : err::kDeviceIoError;
  }
}

Printer::Printer(std::string target) : target_(std::move(target)) {
  if (target_ == "-") fd_ = STDOUT_FILENO;
}

Printer::~Printer() {
  if (owned_) ::close(fd_);
}

std::uint16_t Printer::write(std::string_view cp437_bytes) {
  if (cp437_bytes.empty()) return 0;
  if (fd_ < 0) {
    // Opened only now, so that a run that never prints never touches the target.
    const int fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return printer_error(errno, true);
    fd_ = fd;
    owned_ = true;
  }
  const std::string bytes = utf8_from_cp437(cp437_bytes);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return printer_error(errno, false);
    }
    if (n == 0) return err::kDeviceIoError;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace dim
