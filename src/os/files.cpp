// What every system's form of the written file shares: moving one hands its file over.
#include "os/files.h"

#include <utility>

namespace dim::os {

WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_), made_(std::move(other.made_)) {
  other.handle_ = kNoHandle;
  other.owned_ = false;
  other.made_.clear();
}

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

}  // namespace dim::os
