// A disk file is read as it is, and can always be read. A pipe or a console cannot be waited
// for without taking what it holds, so a thread of the file's own reads ahead, one piece at a
// time, and signals an event while it holds what it read.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "os/console_keys_windows.h"
#include "os/input_file.h"
#include "os/translate.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

HANDLE handle_of(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// Signalled for good: what a disk file's handle() names, as it never has to be waited for.
HANDLE always_ready() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return event;
}

std::string system_words(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    default: break;
  }
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = text ? to_utf8(text) : "error " + std::to_string(code);
  LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
    words.pop_back();
  return words;
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

}  // namespace

struct InputFile::ReadAhead {
  HANDLE file = nullptr;
  bool console = false;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set while `held` or at the end
  std::mutex lock;
  std::condition_variable taken;
  std::string held;
  bool ended = false;
  std::string error;
  ConsoleKeys console_keys;

  // One piece: from a console in raw mode its events as the bytes a terminal sends, from a
  // console with line input its lines (UTF-8), from a pipe its bytes. False at the end or on
  // failure.
  bool read_piece() {
    std::string piece;
    // The console's mode is looked at once there is something to read: a raw terminal taken
    // meanwhile has its keys one at a time.
    if (console && WaitForSingleObject(file, INFINITE) == WAIT_FAILED)
      return finish(GetLastError());
    DWORD mode = 0;
    if (console && GetConsoleMode(file, &mode) && (mode & ENABLE_LINE_INPUT) == 0) {
      INPUT_RECORD records[64];
      DWORD got = 0;
      if (!ReadConsoleInputW(file, records, static_cast<DWORD>(std::size(records)), &got))
        return finish(GetLastError());
      piece = console_keys.bytes_of(records, got);
      if (piece.empty()) return true;  // a key's release, a change of size, the mouse
    } else if (console) {
      wchar_t wide[1024];
      DWORD got = 0;
      if (!ReadConsoleW(file, wide, static_cast<DWORD>(std::size(wide)), &got, nullptr))
        return finish(GetLastError());
      if (got == 0) return true;  // the read was cut short (Ctrl+C): read again
      piece = to_utf8(std::wstring_view(wide, got));
    } else {
      char bytes[4096];
      DWORD got = 0;
      if (!ReadFile(file, bytes, sizeof bytes, &got, nullptr)) return finish(GetLastError());
      if (got == 0) return finish(ERROR_HANDLE_EOF);
      piece.assign(bytes, got);
    }
    std::unique_lock<std::mutex> guard(lock);
    held += piece;
    SetEvent(ready);
    taken.wait(guard, [&] { return held.empty(); });
    return true;
  }

  bool finish(DWORD code) {
    const std::lock_guard<std::mutex> guard(lock);
    ended = true;
    // A pipe whose writer has gone has ended, as a POSIX read of 0 says.
    if (code != ERROR_HANDLE_EOF && code != ERROR_BROKEN_PIPE) error = system_words(code);
    SetEvent(ready);
    return false;
  }

  static DWORD WINAPI run(void* self) {
    auto* ahead = static_cast<std::shared_ptr<ReadAhead>*>(self);
    const std::shared_ptr<ReadAhead> keep = *ahead;  // lives as long as this thread reads
    delete ahead;
    while (keep->read_piece()) {}
    return 0;
  }

  static std::shared_ptr<ReadAhead> start(HANDLE file) {
    auto ahead = std::make_shared<ReadAhead>();
    ahead->file = file;
    ahead->console = is_console(file);
    auto* arg = new std::shared_ptr<ReadAhead>(ahead);
    HANDLE thread = CreateThread(nullptr, 0, &ReadAhead::run, arg, 0, nullptr);
    if (!thread) {
      delete arg;
      ahead->finish(GetLastError());
    } else {
      CloseHandle(thread);  // it ends with the file, or with the process
    }
    return ahead;
  }
};

InputFile InputFile::standard_input() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const auto file = reinterpret_cast<std::intptr_t>(in);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) == FILE_TYPE_DISK)
    return InputFile(file, false);
  // One reader for the process: whatever it read ahead is still there for the next one.
  static const std::shared_ptr<ReadAhead> shared = ReadAhead::start(in);
  return InputFile(file, false, shared);
}

InputFile InputFile::open(const std::string& path) {
  const std::wstring wide = to_wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw std::runtime_error(tr("cannot read {1}: {2}", {path, std::strerror(EISDIR)}));
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error(tr("cannot read {1}: {2}", {path, system_words(GetLastError())}));
  const auto handle = reinterpret_cast<std::intptr_t>(file);
  // A named pipe is read ahead like standard input; its thread keeps it open.
  if (GetFileType(file) != FILE_TYPE_DISK) return InputFile(handle, false, ReadAhead::start(file));
  return InputFile(handle, true);
}

InputFile::~InputFile() {
  if (owned_) CloseHandle(handle_of(file_));
}

InputFile::InputFile(InputFile&& other) noexcept
    : file_(other.file_), owned_(other.owned_), read_ahead_(std::move(other.read_ahead_)) {
  other.owned_ = false;
}

WaitHandle InputFile::handle() const {
  if (read_ahead_) return reinterpret_cast<WaitHandle>(read_ahead_->ready);
  return reinterpret_cast<WaitHandle>(always_ready());
}

ReadResult InputFile::read(char* buffer, std::size_t size) {
  if (read_ahead_) {
    ReadAhead& ahead = *read_ahead_;
    const std::lock_guard<std::mutex> guard(ahead.lock);
    if (!ahead.held.empty()) {
      const std::size_t n = std::min(size, ahead.held.size());
      std::memcpy(buffer, ahead.held.data(), n);
      ahead.held.erase(0, n);
      if (ahead.held.empty() && !ahead.ended) {
        ResetEvent(ahead.ready);
        ahead.taken.notify_one();
      }
      return {ReadResult::Status::Data, n, {}};
    }
    if (!ahead.error.empty()) return {ReadResult::Status::Failed, 0, ahead.error};
    if (ahead.ended) return {ReadResult::Status::End, 0, {}};
    return {ReadResult::Status::Again, 0, {}};
  }
  HANDLE file = handle_of(file_);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return {ReadResult::Status::End, 0, {}};
  DWORD got = 0;
  const auto want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
  if (!ReadFile(file, buffer, want, &got, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE)
      return {ReadResult::Status::End, 0, {}};
    return {ReadResult::Status::Failed, 0, system_words(code)};
  }
  if (got == 0) return {ReadResult::Status::End, 0, {}};
  return {ReadResult::Status::Data, got, {}};
}

bool InputFile::is_regular() const {
  return !read_ahead_ && GetFileType(handle_of(file_)) == FILE_TYPE_DISK;
}

std::uint64_t InputFile::size() const {
  LARGE_INTEGER size{};
  if (!is_regular() || !GetFileSizeEx(handle_of(file_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool InputFile::rewind() {
  LARGE_INTEGER start{};
  return !read_ahead_ && SetFilePointerEx(handle_of(file_), start, nullptr, FILE_BEGIN) != 0;
}

}  // namespace dim::os
