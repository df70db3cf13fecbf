// Fuzzes the reader of the remembered window: any text is a window of a sane size or nothing,
// and a window read is written and read back as the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = dim::parse_window_state(text);
  if (!state) return 0;
  if (state->width < 1 || state->width > 32767 || state->height < 1 || state->height > 32767)
    std::abort();
  if (dim::parse_window_state(dim::format_window_state(*state)) != state) std::abort();
  return 0;
}
