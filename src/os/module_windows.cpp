#include <windows.h>

#include <algorithm>
#include <vector>

#include "os/module.h"
#include "os/translate.h"

namespace dim::os {

std::optional<std::filesystem::path> program_folder() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return std::nullopt;
    if (n < name.size()) return std::filesystem::path(std::wstring(name.data(), n)).parent_path();
    name.resize(name.size() * 2);  // cut short: a longer path
  }
}

Module::Module(const std::filesystem::path& path)
    // Its own folder first for what it needs, never the working directory.
    : handle_(LoadLibraryExW(path.c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
  if (!handle_)
    error_ = "cannot load " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
}

Module::Module(const std::filesystem::path& path, std::size_t largest,
               const std::function<std::string(std::string_view bytes)>& refusal) {
  // Windows loads a library from a file only: the file is held open with nobody else let write,
  // rename or remove it until it is loaded, so that what was checked is what is loaded.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = tr("cannot read {1}: {2}", {path.string(), "error " + std::to_string(GetLastError())});
    return;
  }
  std::string bytes;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error_ = tr("{1} is not a regular file", {path.string()});
  } else {
    // What is larger than `largest` is refused whatever it holds: a byte more tells it.
    bytes.resize(largest + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
      DWORD got = 0;
      const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
      if (!ReadFile(file, bytes.data() + have, want, &got, nullptr)) {
        error_ =
            tr("cannot read {1}: {2}", {path.string(), "error " + std::to_string(GetLastError())});
        break;
      }
      if (got == 0) break;
      have += got;
    }
    bytes.resize(have);
  }
  if (error_.empty()) error_ = refusal(bytes);
  if (error_.empty()) {
    handle_ = LoadLibraryExW(path.c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!handle_)
      error_ = tr("cannot load {1}", {path.string()}) + " (error " +
               std::to_string(GetLastError()) + ")";
  }
  CloseHandle(file);
}

Module::~Module() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

const void* Module::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// Windows binds each import to one named library: there is no definition after the caller's.
void* next_definition(const char*) { return nullptr; }

}  // namespace dim::os
