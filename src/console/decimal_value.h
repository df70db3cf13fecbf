// The value of a decimal number as an entry gives it, computed with integers alone, so that
// every machine gets the same bits whatever its long double.
#pragma once

#include <cstdint>

namespace dim {

// significand x 2^exponent, the significand in [2^63, 2^64): a value of the x87 extended type.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// digits (not 0) x 10^exponent, the exponent first limited to -346..314, rounded to nearest with
// a 64-bit significand, ties to even.
Extended decimal_extended(std::uint64_t digits, long long exponent);

struct DecimalValue {
  bool overflow = false;  // the magnitude is beyond the largest finite double
  double value = 0.0;     // when not overflow
};

// decimal_extended, with the sign, rounded to double: to nearest again, with the double's
// subnormals. Digits 0 give +0 whatever the sign; a value too small for a double gives a zero of
// its sign.
DecimalValue decimal_value(std::uint64_t digits, long long exponent, bool negative);

}  // namespace dim
