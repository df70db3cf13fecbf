#include "os/module.h"

#include <dlfcn.h>

#include <system_error>

namespace dim::os {

std::optional<std::filesystem::path> program_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return program.parent_path();
}

Module::Module(const std::filesystem::path& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + path.string();
  }
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

const void* Module::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void* next_definition(const char* name) { return dlsym(RTLD_NEXT, name); }

}  // namespace dim::os
