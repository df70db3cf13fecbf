// Differential fuzzing of the decimal conversion: the integer conversion against the x87 one it
// replaced. Every input is read as an entry, which must be read alike; inputs of 11 bytes and
// more are also a number (8 bytes of digits, cut to 1 to 20 decimal digits by byte 10; 2 bytes
// of exponent; the sign), whose 64-bit rounding and double must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/x87_parse_number.h"

#if !DIM_X87_REFERENCE
#error "the reference conversion needs long double to be the x87 extended type"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  if (!dim::x87::reads_alike(entry)) {
    std::fprintf(stderr, "entry read differently: \"%.*s\"\n", static_cast<int>(size),
                 entry.data());
    std::abort();
  }
  if (size < 11) return 0;
  std::uint64_t digits;
  std::uint16_t exponent_bits;
  std::memcpy(&digits, data, sizeof digits);
  std::memcpy(&exponent_bits, data + 8, sizeof exponent_bits);
  const unsigned count = 1u + (data[10] >> 1) % 20u;
  if (count < 20) {
    std::uint64_t limit = 1;
    for (unsigned i = 0; i < count; ++i) limit *= 10;
    digits %= limit;
  }
  if (digits == 0) return 0;
  // -370 to 345: past the limits of the exponent on both sides.
  const long long exponent = static_cast<long long>(exponent_bits % 716u) - 370;
  const bool negative = (data[10] & 1u) != 0;
  if (const char* step = dim::x87::number_difference(digits, exponent, negative)) {
    std::fprintf(stderr, "%s%llue%lld differs (%s)\n", negative ? "-" : "",
                 static_cast<unsigned long long>(digits), exponent, step);
    std::abort();
  }
  return 0;
}
