// Fuzzes the conversion of a typed entry into a number: any bytes, any outcome, no fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/parse_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  const dim::ParsedNumber p = dim::parse_number(entry);
  using O = dim::ParsedNumber::Outcome;
  switch (p.outcome) {
    case O::Value:
      // A value the prompt accepts is always a finite Single.
      if (!std::isfinite(p.value)) std::abort();
      break;
    case O::RedoFromStart:
    case O::Overflow:
    case O::TypeMismatch: break;
    default: std::abort();
  }
  return 0;
}
