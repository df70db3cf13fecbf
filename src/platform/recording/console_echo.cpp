#include "platform/recording/console_echo.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "machine/cp437.h"

namespace dim {

void echo_to_terminal(std::uint8_t cp437) {
  if (cp437 == '\r') return;
  const char byte = static_cast<char>(cp437);
  const std::string text = utf8_from_cp437(std::string_view(&byte, 1));
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace dim
