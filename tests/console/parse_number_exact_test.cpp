// The integer conversion of decimal numbers against the x87 conversion it replaced, over more
// than a million random and boundary cases: the same 64-bit rounding, the same double, the same
// reading of the texts. The x87 reference exists only where long double is the extended type;
// elsewhere those comparisons are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "console/decimal_value.h"
#include "console/parse_number.h"
#include "support/decimal_cases.h"
#include "support/x87_parse_number.h"

namespace dim {
namespace {

// Compares two decimal numbers: < 0, 0 or > 0.
int compare(const test::Decimal& a, const test::Decimal& b) {
  const auto a_top = static_cast<long long>(a.digits.size()) + a.exponent;
  const auto b_top = static_cast<long long>(b.digits.size()) + b.exponent;
  if (a_top != b_top) return a_top < b_top ? -1 : 1;
  const std::size_t n = std::max(a.digits.size(), b.digits.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = i < a.digits.size() ? a.digits[i] : '0';
    const char y = i < b.digits.size() ? b.digits[i] : '0';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

#if DIM_X87_REFERENCE
// The first number whose 64-bit rounding or double differs from the x87's, as text, if any.
std::string first_different_number(test::DecimalCases& cases, bool boundary, int count) {
  for (int i = 0; i < count; ++i) {
    const test::Decimal& d = boundary ? cases.boundary_decimal(20) : cases.random_decimal(20);
    std::uint64_t digits;
    long long exponent;
    test::as_number(d, digits, exponent);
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
  GTEST_SKIP() << "no correctly rounded x87 reference here to compare with";
#endif
}

TEST(ParseNumberExact, TextsReadAsOnTheX87) {
#if DIM_X87_REFERENCE
  test::DecimalCases cases(19880314);
  EXPECT_EQ(first_different_text(cases, false, 300'000), "");
  EXPECT_EQ(first_different_text(cases, true, 200'000), "");
#else
  GTEST_SKIP() << "no correctly rounded x87 reference here to compare with";
#endif
}

// On every machine: the 64-bit rounding of digits x 10^exponent checked against the exact
// decimal expansions of the midpoints to its neighbours (worked out in decimal, not as the
// conversion does it): the value lies between them, and on one only when the significand is even.
TEST(ParseNumberExact, RoundsTo64BitsToNearestEven) {
  test::DecimalCases cases(4711);
  int ties = 0;
  for (int i = 0; i < 20'000; ++i) {
    const bool boundary = i % 2 == 0;
    const test::Decimal& d = boundary ? cases.boundary_decimal(20) : cases.random_decimal(20);
    std::uint64_t digits;
    long long exponent;
    test::as_number(d, digits, exponent);
    const Extended x = decimal_extended(digits, exponent);
    const test::Decimal value{std::to_string(digits),
                              static_cast<int>(std::clamp(exponent, -346LL, 314LL))};
    const std::string shown = std::to_string(digits) + "e" + std::to_string(exponent);
    ASSERT_GE(x.significand, std::uint64_t{1} << 63) << shown;
    // At 2^63 the neighbour below is half as far.
    const test::Decimal lower =
        x.significand == std::uint64_t{1} << 63
            ? test::exact_decimal(2 * x.significand - 1, true, x.exponent - 1)
            : test::exact_decimal(x.significand - 1, true, x.exponent);
    const test::Decimal upper = test::exact_decimal(x.significand, true, x.exponent);
    const int below = compare(lower, value);
    const int above = compare(value, upper);
    ASSERT_LE(below, 0) << shown << " rounds up too far";
    ASSERT_LE(above, 0) << shown << " rounds down too far";
    if (below == 0 || above == 0) {
      ++ties;
      EXPECT_EQ(x.significand % 2, 0u) << shown << " is a tie, not rounded to even";
    }
  }
  EXPECT_GT(ties, 0);  // the boundary numbers hold ties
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
