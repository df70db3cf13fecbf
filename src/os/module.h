// Code loaded beside the program: the program's own folder, a module loaded from there, and
// the definition a module's own function stands in front of.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dim::os {

// The folder of the running program's file (links followed); nullopt when the system cannot
// say.
std::optional<std::filesystem::path> program_folder();

// A module (shared library) loaded with every reference bound at once and its names kept to
// itself; unloaded when this goes, unless kept.
class Module {
 public:
  explicit Module(const std::filesystem::path& path);
  // The module whose file's bytes are `image`, loaded from a sealed copy in memory: what the
  // caller checked is what runs, whatever happens to the file meanwhile. `name` names it in
  // errors and to debuggers.
  Module(std::string_view image, const std::string& name);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why it could not be loaded, in the system's words.
  const std::string& error() const { return error_; }
  // The address of what the module exports as `name`, or nullptr.
  const void* symbol(const char* name) const;
  // Left loaded for the rest of the process, as what it handed out may still be in use.
  void keep() { handle_ = nullptr; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The definition of `name` that comes after the caller's object in the load order: what a
// function of the same name, defined to stand in front of it, calls on to. The caller's
// object is the one this library is linked into (it is static for this reason). nullptr when
// there is none.
void* next_definition(const char* name);

}  // namespace dim::os
