// The integer conversion of decimal numbers against the x87 conversion it replaced, over more
// than a million random and boundary cases: the same 64-bit rounding, the same double, the same
// reading of the texts. The x87 reference exists only where long double is the extended type;
// elsewhere those comparisons are skipped.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "console/decimal_value.h"
#include "console/parse_number.h"
#include "support/decimal_cases.h"
#include "support/x87_parse_number.h"

namespace dim {
namespace {

#if DIM_X87_REFERENCE
constexpr std::uint64_t kMaxDigits = std::numeric_limits<std::uint64_t>::max();

// The digits as a number, the last ones dropped while they are too many for 64 bits.
void as_number(const test::Decimal& d, std::uint64_t& digits, long long& exponent) {
  exponent = d.exponent;
  std::size_t count = d.digits.size();
  for (;; --count, ++exponent) {
    digits = 0;
    bool fits = true;
    for (std::size_t i = 0; i < count && fits; ++i) {
      const auto digit = static_cast<std::uint64_t>(d.digits[i] - '0');
      fits = digits <= (kMaxDigits - digit) / 10;
      digits = digits * 10 + digit;
    }
    if (fits) return;
  }
}

// The first number whose 64-bit rounding or double differs from the x87's, as text, if any.
std::string first_different_number(test::DecimalCases& cases, bool boundary, int count) {
  for (int i = 0; i < count; ++i) {
    const test::Decimal& d = boundary ? cases.boundary_decimal(20) : cases.random_decimal(20);
    std::uint64_t digits;
    long long exponent;
    as_number(d, digits, exponent);
    const bool negative = cases.chance(2);
    if (const char* step = x87::number_difference(digits, exponent, negative))
      return (negative ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent) +
             " (" + step + ")";
  }
  return {};
}

// The first text read differently from the x87 reading, if any.
std::string first_different_text(test::DecimalCases& cases, bool boundary, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string& text =
        cases.text(boundary ? cases.boundary_decimal(25) : cases.random_decimal(25));
    if (!x87::reads_alike(text)) return text;
  }
  return {};
}
#endif

TEST(ParseNumberExact, NumbersRoundAsOnTheX87) {
#if DIM_X87_REFERENCE
  test::DecimalCases cases(20240601);
  EXPECT_EQ(first_different_number(cases, false, 400'000), "");
  EXPECT_EQ(first_different_number(cases, true, 400'000), "");
#else
  GTEST_SKIP() << "long double is not the x87 extended type here: no reference to compare with";
#endif
}

TEST(ParseNumberExact, TextsReadAsOnTheX87) {
#if DIM_X87_REFERENCE
  test::DecimalCases cases(19880314);
  EXPECT_EQ(first_different_text(cases, false, 300'000), "");
  EXPECT_EQ(first_different_text(cases, true, 200'000), "");
#else
  GTEST_SKIP() << "long double is not the x87 extended type here: no reference to compare with";
#endif
}

// Where the rounding to 64 bits lands on a midpoint between doubles, which then rounds to even
// (the x87's results; a single rounding gives the other neighbour). These hold on every machine.
TEST(ParseNumberExact, RoundsTwiceToNearest) {
  struct Case {
    std::uint64_t digits;
    long long exponent;
    double value;
  };
  const Case cases[] = {
      {796493453477181186, -140, 0x1.50fa2499a7e44p-406},
      {123061113021682636, 107, 0x1.29da79b48cbbp+412},
      {524200093596277029, -319, 0x1.1f952a30e846p-1001},
      {190149989802811897, -319, 0x1.a1464a8042586p-1003},
      // Among the subnormal doubles.
      {303708690973014240, -326, 0x0.22f1413f3d4bep-1022},
      {128624977188833534, -325, 0x0.93fc6f4149d76p-1022},
      // Exactly 2^63 + 2^10 and 2^63 + 3 x 2^10: ties between doubles, to even.
      {9223372036854776832u, 0, 0x1p63},
      {9223372036854778880u, 0, 0x1.0000000000002p63},
  };
  for (const Case& c : cases) {
    for (const bool negative : {false, true}) {
      const DecimalValue v = decimal_value(c.digits, c.exponent, negative);
      EXPECT_FALSE(v.overflow) << c.digits << "e" << c.exponent;
      EXPECT_EQ(v.value, negative ? -c.value : c.value) << c.digits << "e" << c.exponent;
    }
  }
  // The exponent is limited: far beyond a double, far below the smallest subnormal (a zero of
  // the sign); no digits are +0 whatever the sign.
  EXPECT_TRUE(decimal_value(1, 400, false).overflow);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(decimal_value(1, -400, true).value),
            std::bit_cast<std::uint64_t>(-0.0));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(decimal_value(0, 5, true).value), 0u);
}

}  // namespace
}  // namespace dim
