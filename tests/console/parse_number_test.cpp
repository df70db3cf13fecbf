// Reading numbers from entries: every outcome, the radix forms, and the corners of the decimal
// conversion (point, exponent, 18 digits, the roundings, the limits of a single).
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "console/parse_number.h"

namespace dim {
namespace {

using Outcome = ParsedNumber::Outcome;
constexpr Outcome kRedo = Outcome::RedoFromStart;
constexpr Outcome kOverflow = Outcome::Overflow;
constexpr Outcome kMismatch = Outcome::TypeMismatch;

struct Case {
  std::string entry;
  std::variant<float, Outcome> expected;
};

std::string zeros(std::size_t n) { return std::string(n, '0'); }

const float kAboveOne = std::nextafter(1.0f, 2.0f);  // 1.00000012
const float kSmallestSingle = std::nextafter(0.0f, 1.0f);

// clang-format off
const std::vector<Case> kCases = {
    // Every way of writing 1.
    {"1", 1.0f}, {"1.0", 1.0f}, {"01", 1.0f}, {"+1", 1.0f}, {"1e0", 1.0f}, {"1E0", 1.0f},
    {"1d0", 1.0f}, {"1!", 1.0f}, {"1#", 1.0f}, {"1%", 1.0f}, {"1&", 1.0f}, {"&H1", 1.0f},
    {"&O1", 1.0f}, {"&1", 1.0f}, {".1e1", 1.0f}, {"10e-1", 1.0f}, {" 1 ", 1.0f},
    // Rounded to single.
    {"1.00000005", 1.0f}, {"1.0000001", kAboveOne},
    // Nothing, or nothing but signs, points and letters without digits: 0.
    {"", 0.0f}, {"   ", 0.0f}, {".", 0.0f}, {"-", 0.0f}, {"+", 0.0f}, {"E", 0.0f}, {"e5", 0.0f},
    {"&H", 0.0f}, {"..", 0.0f}, {"-0", 0.0f}, {"-.", 0.0f},
    // An exponent letter without digits is exponent 0.
    {"1e", 1.0f}, {"1e+", 1.0f},
    // Blanks inside a decimal number vanish, a type mark may follow after blanks.
    {"1 2", 12.0f}, {"1 . 5", 1.5f}, {"- 3", -3.0f}, {"1 e 2", 100.0f}, {"1 !", 1.0f},
    // Text after the number.
    {"&H 1", kRedo}, {"1,2", kRedo}, {"abc", kRedo}, {"1a", kRedo}, {"2-3", kRedo}, {"1..2", kRedo},
    {"--1", kRedo}, {"&8", kRedo}, {"1e1.5", kRedo}, {"1% 2", kRedo}, {"&H1G", kRedo},
    // Beyond the largest single, and the largest single itself.
    {"1e39", kOverflow}, {"1e400", kOverflow}, {"3.5e38", kOverflow}, {"3.4028234e38", FLT_MAX},
    // Type marks.
    {"1.5%", kMismatch}, {"1e2&", kMismatch}, {"70000%", kMismatch}, {"3000000000&", kMismatch},
    {"32767%", 32767.0f}, {"-32768%", -32768.0f}, {"32768%", kMismatch},
    {"2147483647&", 2147483648.0f}, {"-2147483648&", -2147483648.0f}, {"2147483648&", kMismatch},
    // The outcomes in the order of the steps: mismatch, then overflow, then trailing text.
    {"1.5%,2", kMismatch}, {"1e39,2", kOverflow}, {"1e39%", kMismatch},
    // Radix forms: 16-bit patterns are signed integers, longer ones signed 32-bit.
    {"&HFFFF", -1.0f}, {"&H8000", -32768.0f}, {"&H10000", 65536.0f}, {"&17", 15.0f},
    {"&H-1", -1.0f}, {"&hff", 255.0f}, {"&o777", 511.0f}, {"&H+", 0.0f}, {"&H1 ", 1.0f},
    {"&H7FFFFFFF", 2147483648.0f}, {"&H80000000", -2147483648.0f},
    {"&HFFFF%", -1.0f}, {"&H10000%", kMismatch},
    {"&H7FFFFFFF&", 2147483648.0f}, {"&H80000000&", kMismatch}, {"&H-80000000&", -2147483648.0f},
    {"&H100000000", kOverflow},
    // Only the first 18 significant digits count: the 19th would round this up to 1.00000012.
    {"1.000000059604644887", 1.0f},
    // Rounded to double first: lands on the single midpoint 1 + 2^-24, which rounds to even.
    {"1.0000000596046448", 1.0f},
    // The double that rounds to the largest single, and the first one past it.
    {"3.4028235677973364e38", FLT_MAX}, {"3.4028235677973365e38", kOverflow},
    // Below the smallest single: the nearest subnormal or 0, never an error.
    {"1e-45", kSmallestSingle}, {"8e-46", kSmallestSingle}, {"7e-46", 0.0f}, {"1e-400", 0.0f},
    {"1d-1", 0.1f},
    // The exponent saturates instead of wrapping; a zero mantissa stays 0 whatever the exponent.
    {"1e99999", kOverflow}, {"1e-99999", 0.0f}, {"0e99999", 0.0f},
    // Ignored digits before the point still place it; zeros after the point shift it.
    {"1" + zeros(200) + "e-200", 1.0f}, {"0." + zeros(200) + "1e201", 1.0f},
    // The exponent saturates at 32767 before the point's shift is applied (unsaturated: 1e33).
    {"." + zeros(32766) + "1e32800", 1.0f},
};
// clang-format on

TEST(ParseNumber, EveryEntry) {
  for (const Case& c : kCases) {
    const std::string shown = c.entry.size() > 40 ? c.entry.substr(0, 40) + "..." : c.entry;
    const ParsedNumber got = parse_number(c.entry);
    if (const float* v = std::get_if<float>(&c.expected)) {
      ASSERT_EQ(got.outcome, Outcome::Value) << '"' << shown << '"';
      // Bit for bit: -0 is not +0 here.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(*v))
          << '"' << shown << "\" gave " << got.value << ", expected " << *v;
    } else {
      EXPECT_EQ(got.outcome, std::get<Outcome>(c.expected)) << '"' << shown << '"';
    }
  }
}

}  // namespace
}  // namespace dim
