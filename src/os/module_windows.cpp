#include <windows.h>

#include <vector>

#include "os/module.h"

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
