// A file read as its bytes arrive: standard input, or a file opened by name (a key script).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  WaitHandle handle() const;

  // Where the system cannot wait for the file itself (a pipe or a console on Windows), a
  // thread reads ahead into this and signals what handle() names.
  struct ReadAhead;

 private:
  InputFile(std::intptr_t file, bool owned, std::shared_ptr<ReadAhead> read_ahead = {})
      : file_(file), owned_(owned), read_ahead_(std::move(read_ahead)) {}
  std::intptr_t file_ = -1;  // the system's handle: a descriptor on POSIX
  bool owned_ = false;
  std::shared_ptr<ReadAhead> read_ahead_;
};

}  // namespace dim::os
