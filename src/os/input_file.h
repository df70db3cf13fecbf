// A file read as its bytes arrive: standard input, or a file opened by name (a key script).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/wait.h"

namespace dim::os {

struct ReadResult {
  enum class Status { Data, End, Again, Failed };  // Again: interrupted, or nothing there yet
  Status status = Status::Failed;
  std::size_t size = 0;  // with Data
  std::string error;     // with Failed
};

class InputFile {
 public:
  static InputFile standard_input();
  // Throws std::runtime_error "cannot read <path>: <why>" when it cannot be opened, or is a
  // directory.
  static InputFile open(const std::string& path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  ReadResult read(char* buffer, std::size_t size);
  bool is_regular() const;     // a regular file, which can be read again from its start
  std::uint64_t size() const;  // of a regular file; 0 for others
  bool rewind();
  WaitHandle handle() const { return fd_; }

 private:
  InputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace dim::os
