// The conversion of an entry into a Single.
#pragma once

#include <cstdint>
#include <string_view>

namespace dim {

struct ParsedNumber {
  enum class Outcome : std::uint8_t { Value, RedoFromStart, Overflow, TypeMismatch };
  Outcome outcome = Outcome::Value;
  float value = 0.0f;  // when outcome is Value
};

// Reads a number from an entry as the prompt does: leading blanks skipped, an optional sign, a
// decimal number (digits, point, exponent with D or E, type suffix ! # % &) or a radix number
// (&H, &O, &), converted to a single; then nothing but blanks may follow.
ParsedNumber parse_number(std::string_view cp437);

}  // namespace dim
