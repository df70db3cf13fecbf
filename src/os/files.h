// Files the program writes: through at once, whole, made new, or mended in place. A failure is a
// std::error_code: the system's own words in message(), and a portable kind to compare with
// std::errc (no_space_on_device, permission_denied, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "os/translate.h"

namespace dim::os {

// Why the program would not write where the system itself would have let it.
enum class Refusal {
  PlantedLink = 1,  // a link that another user put in a folder that everyone may write into
  SharedFolder,     // a folder that another user may write into, for files the program names
  InTheWay,         // at a name of the program's own, something it did not write
};

class RefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "dimmelborg-files"; }
  std::string message(int value) const override {
    switch (static_cast<Refusal>(value)) {
      case Refusal::PlantedLink: return tr("a link that another user put in a shared folder");
      case Refusal::SharedFolder: return tr("another user may write into this folder");
      case Refusal::InTheWay:
        return tr("something that is not a file of this program is in the way");
    }
    return "refused";
  }
};

inline const std::error_category& refusal_category() {
  static const RefusalCategory category;
  return category;
}
inline std::error_code make_error_code(Refusal refusal) {
  return {static_cast<int>(refusal), refusal_category()};
}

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
  // A descriptor of its own on standard error as it is now, so that it stays there while
  // standard error is held (standard_streams.h); standard error itself when that is a terminal,
  // or when no copy can be made.
  static WrittenFile standard_error_copy();
  // Opened for appending, made if missing; never through a planted link (as output() says).
  static WrittenFile appending(const std::string& path, std::error_code& error);
  // A file the user named, to be written from its start: opened as given, made if missing, but
  // never through a link that another user put in a folder that everyone may write into (one
  // that is sticky, as /tmp). It is not emptied yet: truncate(0) does that once every output of
  // the run could be opened, and discard() takes back a file that this call made.
  static WrittenFile output(const std::string& path, std::error_code& error);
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
  // Cuts a regular file to `size` bytes; a device or a pipe is left as it is.
  std::error_code truncate(std::uint64_t size);
  // Closes it, and removes it when output() made it: a run that could not start leaves nothing.
  void discard();
  // The open file as a buffered stream for the caller to close (nullptr and the error when it
  // cannot be had); this object is closed then.
  std::FILE* into_stream(std::error_code& error);

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  WrittenFile(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}
  void close();

  std::intptr_t handle_ = kNoHandle;  // the C library's descriptor of the open file
  bool owned_ = false;                // closed when it goes
  std::string made_;                  // the path, when output() made the file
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

// A file of the program's own naming (a picture, the remembered window), which a reader sees
// either as it was or whole: written beside it under a name that is made new (never through a
// link), then renamed into its place, where it replaces only a regular file (in a sticky
// folder, only one of this user's).
class OwnFile {
 public:
  // The stream is null, and `error` says why, when the file cannot be made.
  OwnFile(std::string path, std::error_code& error);
  ~OwnFile();  // a file that was not placed is removed
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  std::FILE* stream() const { return stream_; }
  // Closes the stream and renames the file into place; the error when any of it did not reach
  // the system, or something else is in the way (the new file is removed then).
  std::error_code place();

 private:
  std::string path_, temp_;
  std::FILE* stream_ = nullptr;
};

// `text` as the whole of the file at `path`, through an OwnFile, after check_own_folder() of
// its folder, which must be there.
std::error_code replace_file(const std::string& path, std::string_view text);

// Whether `dir`, reached without a planted link, is a folder fit for files the program names
// itself: one that no other user may write into, or a sticky one (where nobody removes or
// renames another user's files). On Windows, whose folders are never sticky: one whose owner
// and access list let nobody but the user, SYSTEM and the Administrators make files in it.
std::error_code check_own_folder(const std::string& dir);

// Removes the regular files in `dir` whose names `ours` accepts (in a sticky folder, only this
// user's); links, folders and everything else stay. The first failure, if any.
std::error_code remove_own_files(const std::string& dir,
                                 const std::function<bool(std::string_view name)>& ours);

// Whether this process may make files in the folder `dir`; the reason when it may not.
std::error_code check_writable_folder(const std::string& dir);

// Whether this process may open `path` (a device, say) for reading and writing.
bool may_read_and_write(const std::string& path);

}  // namespace dim::os

template <>
struct std::is_error_code_enum<dim::os::Refusal> : std::true_type {};
