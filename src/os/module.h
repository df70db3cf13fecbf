// Code loaded beside the program: the program's own folder, a module loaded from there, and
// the definition a module's own function stands in front of.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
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
  // The module at `path`, read once whole (at most `largest` bytes and one more), and loaded
  // only when `refusal` finds nothing wrong with its bytes, from a sealed copy of them in
  // memory: no code of a refused file runs, and what was checked is what runs, whatever
  // happens to the file meanwhile. The refusal, or why the file could not be read, is error().
  Module(const std::filesystem::path& path, std::size_t largest,
         const std::function<std::string(std::string_view bytes)>& refusal);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why it could not be loaded, in the system's words.
  const std::string& error() const { return error_; }
  // The address of what the module exports as `name`, or nullptr.
  const void* symbol(const char* name) const;
  // Left loaded for the rest of the process, as what it handed out may still be in use.
  void keep() {
    handle_ = nullptr;
    image_ = -1;
  }

 private:
  void load_image(std::string_view bytes, const std::string& name);

  void* handle_ = nullptr;
  int image_ = -1;  // the copy in memory a module was loaded from, open while it is loaded
  std::string error_;
};

// The definition of `name` that comes after the caller's object in the load order: what a
// function of the same name, defined to stand in front of it, calls on to. The caller's
// object is the one this library is linked into (it is static for this reason). nullptr when
// there is none.
void* next_definition(const char* name);

}  // namespace dim::os
