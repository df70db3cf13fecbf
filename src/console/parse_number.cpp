// Reading a number from an entry: the radix forms &H / &O / &, and the decimal form with its
// blanks, point, exponent and type mark.
//
// The decimal form is converted the way the x87 did it: the (at most 18) significant digits as an
// integer, scaled by the power of ten, rounded to nearest with a 64-bit mantissa (the extended
// type), then rounded to double, then to single. The three roundings are on purpose: a value just
// above a single-precision midpoint can land on the midpoint in double and then round to even,
// which a direct decimal-to-float conversion would not do. The first two are done with integers
// (decimal_value), so the result does not depend on the machine's long double.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "console/decimal_value.h"
#include "console/parse_number.h"

static_assert(std::numeric_limits<float>::has_denorm == std::denorm_present,
              "tiny entries become subnormal singles");

namespace dim {

namespace {

constexpr char kBlank = ' ';
constexpr std::size_t kSignificantDigits = 18;
constexpr long long kExponentSaturation = 32767;

// Doubles from this magnitude on round beyond the largest single: 2^128 x (1 - 2^-25).
const double kSingleOverflow = std::ldexp(1.0 - std::ldexp(1.0, -25), 128);

using Outcome = ParsedNumber::Outcome;

struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  bool at_end() const { return at >= text.size(); }
  char peek() const { return at_end() ? '\0' : text[at]; }
  void skip_blanks() {
    while (!at_end() && text[at] == kBlank) ++at;
  }
  // Inside a decimal number blanks vanish: every look skips them first.
  char peek_decimal() {
    skip_blanks();
    return peek();
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> digit_in_radix(char c, unsigned radix) {
  unsigned d;
  if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
  else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
  else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
  else return std::nullopt;
  if (d >= radix) return std::nullopt;
  return d;
}

enum class TypeMark : std::uint8_t { None, Single, Double, Integer, Long };

TypeMark type_mark_of(char c) {
  switch (c) {
    case '!': return TypeMark::Single;
    case '#': return TypeMark::Double;
    case '%': return TypeMark::Integer;
    case '&': return TypeMark::Long;
    default: return TypeMark::None;
  }
}

// The end of a number: within the range of a single, then nothing but blanks after it.
ParsedNumber finish(Cursor& c, double value) {
  if (std::fabs(value) >= kSingleOverflow) return {Outcome::Overflow, 0.0f};
  c.skip_blanks();
  if (!c.at_end()) return {Outcome::RedoFromStart, 0.0f};
  return {Outcome::Value, static_cast<float>(value)};
}

ParsedNumber radix_form(Cursor& c) {
  ++c.at;  // the '&'
  unsigned radix = 8;
  if (c.peek() == 'H' || c.peek() == 'h') {
    radix = 16;
    ++c.at;
  } else if (c.peek() == 'O' || c.peek() == 'o') {
    ++c.at;
  }  // any other character is the first of an octal number

  bool negative = false;
  if (c.peek() == '+' || c.peek() == '-') {
    negative = c.peek() == '-';
    ++c.at;
  }
  // No blank skipping here: a blank ends the radix form.
  std::uint64_t digits = 0;
  bool beyond_32_bits = false;
  while (auto d = digit_in_radix(c.peek(), radix)) {
    digits = digits * radix + *d;
    if (digits > 0xFFFFFFFFu) {
      beyond_32_bits = true;
      digits &= 0xFFFFFFFFu;
    }
    ++c.at;
  }

  const auto magnitude = static_cast<std::uint32_t>(digits);
  const std::uint32_t pattern = negative ? 0u - magnitude : magnitude;
  // Patterns that fit 16 bits are integers, the rest long integers.
  const std::int32_t value =
      pattern < 65536u ? static_cast<std::int16_t>(pattern) : static_cast<std::int32_t>(pattern);

  const TypeMark mark = type_mark_of(c.peek());
  if (mark != TypeMark::None) ++c.at;
  if (mark == TypeMark::Integer && (beyond_32_bits || value < -32768 || value > 32767))
    return {Outcome::TypeMismatch, 0.0f};
  if (mark == TypeMark::Long &&
      (beyond_32_bits || magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)))
    return {Outcome::TypeMismatch, 0.0f};
  // More than 32 bits of digits have no value that could be meant.
  if (beyond_32_bits) return {Outcome::Overflow, 0.0f};
  return finish(c, static_cast<double>(value));
}

ParsedNumber decimal_form(Cursor& c) {
  bool negative = false;
  if (c.peek_decimal() == '+' || c.peek() == '-') {
    negative = c.peek() == '-';
    ++c.at;
  }

  // The value is significant x 10^(exponent + shift).
  std::uint64_t significant = 0;
  std::size_t significant_digits = 0;
  long long shift = 0;
  bool point = false, digit_before = false, digit_after = false, ended_by_points = false;
  for (;;) {
    const char ch = c.peek_decimal();
    if (is_digit(ch)) {
      ++c.at;
      (point ? digit_after : digit_before) = true;
      if (significant_digits == 0 && ch == '0') {  // a leading zero only moves the point
        if (point) --shift;
      } else if (significant_digits < kSignificantDigits) {
        significant = significant * 10 + static_cast<unsigned>(ch - '0');
        ++significant_digits;
        if (point) --shift;
      } else if (!point) {
        ++shift;  // ignored, but it still counts for the place of the point
      }
    } else if (ch == '.' && !point) {
      point = true;
      ++c.at;
    } else {
      if (ch == '.' && !digit_before && !digit_after) {
        ++c.at;  // a second point after a bare one is taken in; the number is 0
        ended_by_points = true;
      }
      break;
    }
  }

  bool exponent_letter = false;
  long long exponent = 0;
  if (!ended_by_points) {
    const char e = c.peek_decimal();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
      exponent_letter = true;
      ++c.at;
      bool exponent_negative = false;
      if (c.peek_decimal() == '+' || c.peek() == '-') {
        exponent_negative = c.peek() == '-';
        ++c.at;
      }
      while (is_digit(c.peek_decimal())) {
        exponent = std::min(exponent * 10 + (c.peek() - '0'), kExponentSaturation);
        ++c.at;
      }
      if (exponent_negative) exponent = -exponent;
    }
  }

  // No digits (a zero mantissa) give +0 whatever the sign.
  const DecimalValue value = decimal_value(significant, exponent + shift, negative);

  const TypeMark mark = type_mark_of(c.peek_decimal());
  if (mark != TypeMark::None) ++c.at;
  const bool whole = !point && !exponent_letter;
  // Rounding never reverses the order of two numbers and both limits are doubles: comparing the
  // rounded value tells what comparing the exact one would.
  const auto within = [&](double lowest, double highest) {
    return whole && !value.overflow && value.value >= lowest && value.value <= highest;
  };
  if (mark == TypeMark::Integer && !within(-32768.0, 32767.0)) return {Outcome::TypeMismatch, 0.0f};
  if (mark == TypeMark::Long && !within(-2147483648.0, 2147483647.0))
    return {Outcome::TypeMismatch, 0.0f};

  if (value.overflow) return {Outcome::Overflow, 0.0f};
  return finish(c, value.value);
}

}  // namespace

ParsedNumber parse_number(std::string_view cp437) {
  Cursor c{cp437};
  c.skip_blanks();
  return c.peek() == '&' ? radix_form(c) : decimal_form(c);
}

}  // namespace dim
