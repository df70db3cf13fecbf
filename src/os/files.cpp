// What every system's form of the files shares: moving a written file hands its file over, a
// written file becomes a stream and a stream is written through, in the C library's own terms.
#include "os/files.h"

#include <stdio.h>  // fdopen, which every system's C library has

#include <cerrno>
#include <cstdio>
#include <utility>

namespace dim::os {

WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_), made_(std::move(other.made_)) {
  other.handle_ = kNoHandle;
  other.owned_ = false;
  other.made_.clear();
}

WrittenFile::~WrittenFile() { close(); }

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    made_ = std::move(other.made_);
    other.handle_ = kNoHandle;
    other.owned_ = false;
    other.made_.clear();
  }
  return *this;
}

std::FILE* WrittenFile::into_stream(std::error_code& error) {
  if (!is_open()) {
    error = {EBADF, std::generic_category()};
    return nullptr;
  }
  // The handle is the C library's file descriptor on every system.
  std::FILE* file = ::fdopen(static_cast<int>(handle_), "wb");
  if (!file) {
    error = {errno, std::generic_category()};
    return nullptr;
  }
  // The stream closes the handle now.
  handle_ = kNoHandle;
  owned_ = false;
  made_.clear();
  error.clear();
  return file;
}

std::error_code write_through(std::FILE* file, std::string_view bytes) {
  errno = 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::fflush(file) == 0 && !std::ferror(file)) return {};
  const std::error_code error = last_error();
  std::clearerr(file);
  return error;
}

}  // namespace dim::os
