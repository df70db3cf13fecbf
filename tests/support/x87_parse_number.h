// The number conversion as it was first written, on the x87 extended type: the digits scaled
// by their power of ten with std::from_chars into a 64-bit-mantissa long double, then rounded to
// double and to single. Kept as the reference that the integer conversion must match bit for
// bit, with the comparisons at its end; it exists only where long double is that type.
#pragma once

#include <cfloat>

// MinGW's C library, which reads the extended type's texts for std::from_chars there, does not
// round them correctly: no reference either (the Windows build compares number_bits instead).
#if LDBL_MANT_DIG == 64 && !defined(__MINGW32__)
#define DIM_X87_REFERENCE 1

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/decimal_value.h"
#include "console/parse_number.h"

namespace dim::x87 {

constexpr char kBlank = ' ';
constexpr std::size_t kSignificantDigits = 18;
constexpr long long kExponentSaturation = 32767;
constexpr long long kLowestDecimalExponent = -346;
constexpr long long kHighestDecimalExponent = 314;

// Doubles from this magnitude on round beyond the largest single: 2^128 x (1 - 2^-25).
inline const double kSingleOverflow = std::ldexp(1.0 - std::ldexp(1.0, -25), 128);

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

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline std::optional<unsigned> digit_in_radix(char c, unsigned radix) {
  unsigned d;
  if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
  else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
  else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
  else return std::nullopt;
  if (d >= radix) return std::nullopt;
  return d;
}

enum class TypeMark : std::uint8_t { None, Single, Double, Integer, Long };

inline TypeMark type_mark_of(char c) {
  switch (c) {
    case '!': return TypeMark::Single;
    case '#': return TypeMark::Double;
    case '%': return TypeMark::Integer;
    case '&': return TypeMark::Long;
    default: return TypeMark::None;
  }
}

// Steps 6 and 7: the range of a single, then nothing but blanks after the number.
inline ParsedNumber finish(Cursor& c, double value) {
  if (std::fabs(value) >= kSingleOverflow) return {Outcome::Overflow, 0.0f};
  c.skip_blanks();
  if (!c.at_end()) return {Outcome::RedoFromStart, 0.0f};
  return {Outcome::Value, static_cast<float>(value)};
}

inline ParsedNumber radix_form(Cursor& c) {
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

// significant x 10^exponent, correctly rounded to the extended type.
inline long double scaled(const std::string& significant, long long exponent) {
  exponent = std::clamp(exponent, kLowestDecimalExponent, kHighestDecimalExponent);
  const std::string text = significant + 'e' + std::to_string(exponent);
  long double value = 0.0L;
  // Within these limits every value is a finite, normal extended number.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

inline ParsedNumber decimal_form(Cursor& c) {
  bool negative = false;
  if (c.peek_decimal() == '+' || c.peek() == '-') {
    negative = c.peek() == '-';
    ++c.at;
  }

  // The value is significant x 10^(exponent + shift).
  std::string significant;
  long long shift = 0;
  bool point = false, digit_before = false, digit_after = false, ended_by_points = false;
  for (;;) {
    const char ch = c.peek_decimal();
    if (is_digit(ch)) {
      ++c.at;
      (point ? digit_after : digit_before) = true;
      if (significant.empty() && ch == '0') {  // a leading zero only moves the point
        if (point) --shift;
      } else if (significant.size() < kSignificantDigits) {
        significant += ch;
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

  long double value = significant.empty() ? 0.0L : scaled(significant, exponent + shift);
  if (negative && !significant.empty()) value = -value;  // a zero mantissa is +0 whatever the sign

  const TypeMark mark = type_mark_of(c.peek_decimal());
  if (mark != TypeMark::None) ++c.at;
  const bool whole = !point && !exponent_letter;
  if (mark == TypeMark::Integer && !(whole && value >= -32768.0L && value <= 32767.0L))
    return {Outcome::TypeMismatch, 0.0f};
  if (mark == TypeMark::Long && !(whole && value >= -2147483648.0L && value <= 2147483647.0L))
    return {Outcome::TypeMismatch, 0.0f};

  if (std::fabs(value) > static_cast<long double>(DBL_MAX)) return {Outcome::Overflow, 0.0f};
  return finish(c, static_cast<double>(value));
}

inline ParsedNumber parse_number(std::string_view cp437) {
  Cursor c{cp437};
  c.skip_blanks();
  return c.peek() == '&' ? radix_form(c) : decimal_form(c);
}

// Comparing the integer conversion with this one.

// Which step of the conversion of digits x 10^exponent differs: "64 bits", "overflow",
// "double"; nullptr when none does.
inline const char* number_difference(std::uint64_t digits, long long exponent, bool negative) {
  const long double x87 = scaled(std::to_string(digits), exponent);
  int x87_exponent = 0;
  const auto x87_significand =
      static_cast<std::uint64_t>(std::ldexp(std::frexp(x87, &x87_exponent), 64));
  const Extended got = decimal_extended(digits, exponent);
  if (got.significand != x87_significand || got.exponent != x87_exponent - 64) return "64 bits";

  const long double signed_x87 = negative ? -x87 : x87;
  const DecimalValue value = decimal_value(digits, exponent, negative);
  const bool x87_overflow = std::fabs(signed_x87) > static_cast<long double>(DBL_MAX);
  if (value.overflow != x87_overflow) return "overflow";
  if (!x87_overflow && std::bit_cast<std::uint64_t>(value.value) !=
                           std::bit_cast<std::uint64_t>(static_cast<double>(signed_x87)))
    return "double";
  return nullptr;
}

// Whether parse_number reads the entry as this one does: the outcome, and the single's bits.
inline bool reads_alike(std::string_view entry) {
  const ParsedNumber got = dim::parse_number(entry);
  const ParsedNumber want = parse_number(entry);
  return got.outcome == want.outcome &&
         std::bit_cast<std::uint32_t>(got.value) == std::bit_cast<std::uint32_t>(want.value);
}

}  // namespace dim::x87

#else
#define DIM_X87_REFERENCE 0
#endif
