/*
 * Makes error codes whose category asks Windows for the message in UTF-16 and hands it on in
 * UTF-8, trimmed so that it fits inside a longer sentence. Comparison with std::errc is left to
 * the system category, which knows the mapping.
 */
#include "os/system_error_windows.h"

#include <windows.h>

#include <string>

#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

class WindowsErrors : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The pointer stays null when Windows has no text for the code: 5 would then read "error 5".
    std::string words = text != nullptr ? to_utf8(text) : "error " + std::to_string(code);
    LocalFree(text);
    // A message goes on after it: no line end, no full stop.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                              words.back() == ' '))
      words.pop_back();
    return words;
  }

  std::error_condition default_error_condition(int code) const noexcept override {
    return std::system_category().default_error_condition(code);
  }
};

}  // namespace

std::error_code windows_error(unsigned long code) {
  // One object for the whole run: categories are compared by address, and an error_code keeps a
  // pointer to its own.
  static const WindowsErrors category;
  return {static_cast<int>(code), category};
}

}  // namespace dim::os
