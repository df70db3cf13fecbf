// Files through the C library's descriptors, opened by their UTF-8 names as wide ones, always
// in binary mode: the bytes written are the bytes in the file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "os/files.h"
#include "os/system_error_windows.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

std::error_code from_errno(int e) { return {e, std::generic_category()}; }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// All of `n` bytes at `offset`, the descriptor's position put back after.
std::error_code pwrite_all(int fd, std::uint64_t offset, const void* bytes, std::size_t n) {
  const __int64 was = _telli64(fd);
  if (was < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0)
    return from_errno(errno);
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::error_code error;
  while (n > 0) {
    const int done = _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
    if (done < 0) {
      error = from_errno(errno);
      break;
    }
    if (done == 0) {
      error = std::io_errc::stream;
      break;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  _lseeki64(fd, was, SEEK_SET);
  return error;
}

}  // namespace

std::error_code last_error() { return from_errno(errno ? errno : EIO); }

void clear_error() { errno = 0; }

// ---- WrittenFile -------------------------------------------------------------------------------

WrittenFile WrittenFile::standard_output() { return {_fileno(stdout), false}; }

WrittenFile WrittenFile::appending(const std::string& path, std::error_code& error) {
  const int fd =
      _wopen(to_wide(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = from_errno(errno);
    return {};
  }
  error.clear();
  return {fd, true};
}

WrittenFile WrittenFile::standard_error_copy() {
  // A console is the screen's own: what goes there waits while it is held.
  const int fd = _fileno(stderr);
  if (fd < 0 || _isatty(fd)) return {fd, false};
  const int copy = _dup(fd);
  if (copy < 0) return {fd, false};
  _setmode(copy, _O_BINARY);
  return {copy, true};
}

WrittenFile WrittenFile::output(const std::string& path, std::error_code& error) {
  const std::wstring wide = to_wide(path);
  // Made new where nothing is there, so that a run that cannot start knows what to take back.
  int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
  if (fd >= 0) {
    WrittenFile made(fd, true);
    made.made_ = path;
    error.clear();
    return made;
  }
  if (errno != EEXIST) {
    error = from_errno(errno);
    return {};
  }
  fd = _wopen(wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    error = from_errno(errno);
    return {};
  }
  error.clear();
  return {fd, true};
}

void WrittenFile::close() {
  if (owned_) _close(fd_of(handle_));
  handle_ = kNoHandle;
  owned_ = false;
  made_.clear();
}

std::error_code WrittenFile::truncate(std::uint64_t size) {
  if (!is_open()) return from_errno(EBADF);
  struct _stat64 st {};
  if (_fstat64(fd_of(handle_), &st) != 0) return from_errno(errno);
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return {};
  if (const errno_t e = _chsize_s(fd_of(handle_), static_cast<__int64>(size)); e != 0)
    return from_errno(e);
  return {};
}

void WrittenFile::discard() {
  const std::string made = made_;
  close();
  if (!made.empty()) _wremove(to_wide(made).c_str());
}

std::error_code WrittenFile::write(std::string_view bytes) {
  if (!is_open()) return from_errno(EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto want = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const int n = _write(fd_of(handle_), bytes.data() + done, want);
    if (n < 0) return from_errno(errno);
    if (n == 0) return std::io_errc::stream;
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// ---- Streams -----------------------------------------------------------------------------------

std::FILE* create_new_file(const std::string& path, std::error_code& error) {
  const int fd =
      _wopen(to_wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = from_errno(errno);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    error = from_errno(errno);
    _close(fd);
    _wremove(to_wide(path).c_str());
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code write_at(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t n) {
  return pwrite_all(_fileno(file), offset, bytes, n);
}

// ---- FileInPlace -------------------------------------------------------------------------------

FileInPlace::FileInPlace(const std::string& path) {
  const int fd = _wopen(to_wide(path).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return;
  handle_ = fd;
  struct _stat64 st {};
  if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileInPlace::~FileInPlace() {
  if (handle_ >= 0) _close(fd_of(handle_));
}

bool FileInPlace::truncate(std::uint64_t size) {
  return size_ && _chsize_s(fd_of(handle_), static_cast<__int64>(size)) == 0;
}

bool FileInPlace::write_at(std::uint64_t offset, const void* bytes, std::size_t n) {
  return size_ && !pwrite_all(fd_of(handle_), offset, bytes, n);
}

// ---- Whole files and folders -------------------------------------------------------------------

// Windows' folders carry their users' rights in their access lists, and a user's own folders
// (AppData, Pictures) are theirs alone; no link is followed that the user did not make: a file
// of the program's own is made new, then moved over a regular file only.

namespace {

std::string folder_of(const std::string& path) {
  const std::string folder = to_utf8(std::filesystem::path(to_wide(path)).parent_path().wstring());
  return folder.empty() ? "." : folder;
}

// A plain file: no folder, no link or other reparse point.
bool is_plain_file(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

OwnFile::OwnFile(std::string path, std::error_code& error) : path_(std::move(path)) {
  const std::filesystem::path target(to_wide(path_));
  std::random_device random;
  // A name nobody can foresee, made new: a file put there first only costs a try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path temp =
        target.parent_path() / (L"." + target.filename().wstring() + L"." +
                                std::to_wstring(random() % 1000000000u) + L".new");
    const int fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = from_errno(errno);
      return;
    }
    stream_ = _fdopen(fd, "wb");
    if (!stream_) {
      error = from_errno(errno);
      _close(fd);
      _wremove(temp.c_str());
      return;
    }
    temp_ = to_utf8(temp.wstring());
    error.clear();
    return;
  }
  error = from_errno(EEXIST);
}

OwnFile::~OwnFile() {
  if (stream_) std::fclose(stream_);
  if (!temp_.empty()) _wremove(to_wide(temp_).c_str());
}

std::error_code OwnFile::place() {
  if (!stream_) return from_errno(EBADF);
  errno = 0;
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  std::error_code error = flushed ? std::error_code{} : last_error();
  errno = 0;
  if (std::fclose(stream_) != 0 && !error) error = last_error();
  stream_ = nullptr;
  if (!error) {
    const std::wstring target = to_wide(path_);
    const DWORD there = GetFileAttributesW(target.c_str());
    if (there != INVALID_FILE_ATTRIBUTES && !is_plain_file(there)) {
      error = make_error_code(Refusal::InTheWay);
    } else if (!MoveFileExW(to_wide(temp_).c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = windows_error(GetLastError());
    } else {
      temp_.clear();
    }
  }
  if (!temp_.empty()) _wremove(to_wide(temp_).c_str());
  temp_.clear();
  return error;
}

std::error_code replace_file(const std::string& path, std::string_view text) {
  if (const std::error_code error = check_own_folder(folder_of(path))) return error;
  std::error_code error;
  OwnFile file(path, error);
  if (error) return error;
  std::fwrite(text.data(), 1, text.size(), file.stream());
  return file.place();
}

namespace {

std::error_code system_error(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

// The SID of the user this process runs as; empty when the token cannot be read.
std::vector<unsigned char> this_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
  CloseHandle(token);
  if (!got) return {};
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  std::vector<unsigned char> copy(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) {
  unsigned char known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof known;
  return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// Those who may always write anywhere on the machine, and the user: nobody else's files can
// come into a folder only they may write into.
bool is_trusted(PSID sid, std::vector<unsigned char>& user) {
  if (!user.empty() && EqualSid(sid, user.data())) return true;
  return is_well_known(sid, WinLocalSystemSid) || is_well_known(sid, WinBuiltinAdministratorsSid);
}

// The rights on a folder that let their holder put a file or a folder into it, take one of
// this user's away, or give itself those rights.
bool writes_into(ACCESS_MASK mask) {
  GENERIC_MAPPING files = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                           FILE_ALL_ACCESS};
  MapGenericMask(&mask, &files);
  return (mask & (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC |
                  WRITE_OWNER)) != 0;
}

}  // namespace

std::error_code check_own_folder(const std::string& dir) {
  const std::wstring wide = to_wide(dir);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return from_errno(ENOENT);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return from_errno(ENOTDIR);
  // Windows has no sticky folders: a folder is fit when its access list lets nobody but the
  // user (and the system's own accounts) make files in it.
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return system_error(read);
  const std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, &LocalFree);
  std::vector<unsigned char> user = this_user();
  // An owner may always rewrite the list; no list at all lets everyone do anything.
  if (owner == nullptr || !is_trusted(owner, user) || dacl == nullptr)
    return make_error_code(Refusal::SharedFolder);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
    // Entries only for what is made inside later do not apply to the folder itself; a denial
    // only takes away.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
        header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
      continue;
    const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // The owner's rights are the trusted owner's; the creator's only pass on to what is made.
    const bool ours = is_trusted(sid, user) || is_well_known(sid, WinCreatorOwnerRightsSid) ||
                      is_well_known(sid, WinCreatorOwnerSid);
    if (!ours && writes_into(allowed->Mask)) return make_error_code(Refusal::SharedFolder);
  }
  return {};
}

std::error_code remove_own_files(const std::string& dir,
                                 const std::function<bool(std::string_view name)>& ours) {
  std::error_code error;
  std::filesystem::directory_iterator listing(std::filesystem::path(to_wide(dir)), error);
  if (error) return error;
  std::error_code first;
  for (const auto& entry : listing) {
    const std::string name = to_utf8(entry.path().filename().wstring());
    if (!ours(name)) continue;
    const std::wstring wide = entry.path().wstring();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !is_plain_file(attributes)) continue;
    if (!DeleteFileW(wide.c_str()) && !first) first = windows_error(GetLastError());
  }
  return first;
}

std::error_code check_writable_folder(const std::string& dir) {
  const DWORD attributes = GetFileAttributesW(to_wide(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return from_errno(ENOENT);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return from_errno(ENOTDIR);
  // A folder's read-only mark means nothing to Windows: whether a file can be made there is
  // found by making one.
  const std::wstring probe =
      to_wide(dir + "\\.dimmelborg-probe" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return from_errno(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
  CloseHandle(h);
  return {};
}

bool may_read_and_write(const std::string& path) { return _waccess(to_wide(path).c_str(), 6) == 0; }

}  // namespace dim::os
