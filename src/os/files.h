// Files the program writes: through at once, whole, made new, or mended in place. A failure is a
// std::error_code: the system's own words in message(), and a portable kind to compare with
// std::errc (no_space_on_device, permission_denied, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace dim::os {

// The error the C library left after a failed stream call, or an I/O error when it left none
// (not every library says why a buffered write failed). Clear it with clear_error() first.
std::error_code last_error();
void clear_error();

// A file written through: each write reaches the system before it returns, so that a failure
// is seen by the step that wrote.
class WrittenFile {
 public:
  WrittenFile() = default;  // not open
  static WrittenFile standard_output();
  // Opened for appending, made if missing.
  static WrittenFile appending(const std::string& path, std::error_code& error);
  ~WrittenFile();
  WrittenFile(WrittenFile&& other) noexcept;
  WrittenFile& operator=(WrittenFile&& other) noexcept;
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  bool is_open() const { return handle_ != kNoHandle; }
  // All of `bytes`, or the error that stopped it; a write cut short by a signal goes on, unless
  // the run was told to end (signals.h). A
  // system that takes nothing is an I/O error.
  std::error_code write(std::string_view bytes);

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  WrittenFile(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}

  std::intptr_t handle_ = kNoHandle;  // the system's handle to the open file
  bool owned_ = false;                // closed when it goes
};

// A stream written and flushed at once; the error when any of it did not reach the system.
// The stream's error flag is cleared again, so that a later write can be tried.
std::error_code write_through(std::FILE* file, std::string_view bytes);

// A new file for writing, never one that is there already (then errc::file_exists); nullptr
// and the error when it cannot be made.
std::FILE* create_new_file(const std::string& path, std::error_code& error);

// `bytes` at `offset` of an open stream, whose own position stays where it is (flush it first).
std::error_code write_at(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t n);

// An existing regular file opened for reading and writing in place, to mend what a failed
// recording left. Devices and pipes are not opened.
class FileInPlace {
 public:
  explicit FileInPlace(const std::string& path);
  ~FileInPlace();
  FileInPlace(const FileInPlace&) = delete;
  FileInPlace& operator=(const FileInPlace&) = delete;

  // Its size; nullopt when it could not be opened or is no regular file.
  std::optional<std::uint64_t> size() const { return size_; }
  bool truncate(std::uint64_t size);
  bool write_at(std::uint64_t offset, const void* bytes, std::size_t n);

 private:
  std::intptr_t handle_ = -1;
  std::optional<std::uint64_t> size_;
};

// `text` as the whole of the file at `path`, which a reader sees either as it was or as it is
// now: written beside it under a name of this process's own, then renamed over it. The
// folder must be there.
std::error_code replace_file(const std::string& path, std::string_view text);

// Whether this process may make files in the folder `dir`; the reason when it may not.
std::error_code check_writable_folder(const std::string& dir);

// Whether this process may open `path` (a device, say) for reading and writing.
bool may_read_and_write(const std::string& path);

}  // namespace dim::os
