// A small file read whole, such as the settings: only a regular file of a bounded size is read,
// and nothing is waited on, so that a device, a pipe or a huge file is refused at once.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

namespace dim::os {

struct SmallFile {
  enum class Status { Read, Missing, Directory, NotRegular, TooLarge, Failed };
  Status status = Status::Failed;
  std::string text;       // with Read
  std::error_code error;  // with Missing and Failed
};

// The whole of the file at `path` if it is a regular file of at most `limit` bytes.
SmallFile read_small_file(const std::string& path, std::size_t limit);

}  // namespace dim::os
