/*
 * Fills numbered placeholders into a message after it has been translated, in one pass from left
 * to right. Inserted values are not scanned again, so braces in them stay as they are.
 */
#include "os/translate.h"

namespace dim {

std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    // One or two characters between the braces: {7} gives close - i = 2 and {12} gives 3, while {}
    // and {123} are copied as written.
    if (close != std::string_view::npos && close > i + 1 && close - i <= 3) {
      std::size_t n = 0;
      bool digits = true;
      for (std::size_t k = i + 1; k < close; ++k) {
        const char c = pattern[k];
        digits &= c >= '0' && c <= '9';
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (digits && n >= 1 && n <= values.size()) {
        out += values.begin()[n - 1];
        i = close;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

std::string tr(const char* english, std::initializer_list<std::string_view> values) {
  return fill_in(os::translate(english), values);
}

}  // namespace dim
