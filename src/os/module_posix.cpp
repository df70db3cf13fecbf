/*
 * Loads shared libraries with dlopen, either straight from a path or, in the checked form, from a
 * copy in memory. The checked form reads the file into a buffer, shows that buffer to `refusal`,
 * and hands the same buffer to load_image. Each step leaves its failure in error_, and only an
 * empty error_ lets the next one run. After a failure handle_ stays null and image_ stays -1, so
 * the destructor has nothing to release.
 */
#include "os/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "os/translate.h"

namespace dim::os {

std::optional<std::filesystem::path> program_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return program.parent_path();
}

Module::Module(const std::filesystem::path& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) {
    // dlerror clears its message as it returns it, so it is called once and the result kept.
    const char* why = dlerror();
    error_ = why ? why : tr("cannot load {1}", {path.string()});
  }
}

Module::Module(const std::filesystem::path& path, std::size_t largest,
               const std::function<std::string(std::string_view bytes)>& refusal) {
  // O_NONBLOCK keeps a FIFO from stalling the open, and O_NOCTTY keeps a terminal from becoming
  // the controlling one; the S_ISREG test then turns both away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = tr("cannot read {1}: {2}", {path.string(), std::strerror(errno)});
    return;
  }
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = tr("{1} is not a regular file", {path.string()});
  } else {
    // What is larger than `largest` is refused whatever it holds: a byte more tells it.
    bytes.resize(largest + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = tr("cannot read {1}: {2}", {path.string(), std::strerror(errno)});
        break;
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    // With `largest` 100, a 100-byte file leaves 100 bytes here and a 5000-byte one leaves 101.
    bytes.resize(have);
  }
  ::close(fd);
  if (error_.empty()) error_ = refusal(bytes);
  if (error_.empty()) load_image(bytes, path.filename().string());
}

void Module::load_image(std::string_view bytes, const std::string& name) {
  const int fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    error_ = tr("cannot load {1}: {2}", {name, std::strerror(errno)});
    return;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Added after the last write, since F_SEAL_WRITE stops further ones; F_SEAL_SEAL then fixes the
  // set of seals.
  constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
  if (written != bytes.size() || fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
    error_ = tr("cannot load {1}: {2}", {name, std::strerror(errno)});
    ::close(fd);
    return;
  }
  // Named by the process's number, not "self", and kept open: a debugger or a sanitizer's
  // symbolizer finds the module's symbols under that name, also from a process of its own.
  const std::string copy = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
  handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : tr("cannot load {1}", {name});
    ::close(fd);
    return;
  }
  // Ownership of the descriptor passes to the object only now; the failures above close it
  // themselves.
  image_ = fd;
}

// After keep() both tests fail, so the module stays loaded and its descriptor open.
Module::~Module() {
  if (handle_) dlclose(handle_);
  if (image_ >= 0) ::close(image_);
}

const void* Module::symbol(const char* name) const {
  // A null handle can mean RTLD_DEFAULT to dlsym, which would search the whole program instead of
  // this module.
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void* next_definition(const char* name) { return dlsym(RTLD_NEXT, name); }

}  // namespace dim::os
