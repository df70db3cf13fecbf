// Prints what the number conversion makes of a run of generated cases, one a line, so that two
// builds of it (native, and for node with emscripten, where long double has 113 bits) can be
// compared byte for byte:
//   n DIGITSeEXPONENT[-] SIGNIFICAND EXPONENT DOUBLE   the 64-bit rounding and the double
//   t TEXT OUTCOME SINGLE                               an entry as the prompt reads it
// with the bits in hexadecimal. Half the cases are numbers and half texts; of each, half random
// and half at the boundaries where a rounding decides.
//   number_bits SEED COUNT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/decimal_value.h"
#include "console/parse_number.h"
#include "support/decimal_cases.h"

namespace {

using dim::ParsedNumber;

char outcome_letter(ParsedNumber::Outcome o) {
  switch (o) {
    case ParsedNumber::Outcome::Value: return 'V';
    case ParsedNumber::Outcome::RedoFromStart: return 'R';
    case ParsedNumber::Outcome::Overflow: return 'O';
    case ParsedNumber::Outcome::TypeMismatch: return 'T';
  }
  return '?';
}

void print_number(const dim::test::Decimal& d, bool negative) {
  std::uint64_t digits;
  long long exponent;
  dim::test::as_number(d, digits, exponent);
  const dim::Extended x = dim::decimal_extended(digits, exponent);
  const dim::DecimalValue v = dim::decimal_value(digits, exponent, negative);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v.value, sizeof bits);
  if (v.overflow)
    std::printf("n %llue%lld%s %016llx %d overflow\n", static_cast<unsigned long long>(digits),
                exponent, negative ? "-" : "", static_cast<unsigned long long>(x.significand),
                x.exponent);
  else
    std::printf("n %llue%lld%s %016llx %d %016llx\n", static_cast<unsigned long long>(digits),
                exponent, negative ? "-" : "", static_cast<unsigned long long>(x.significand),
                x.exponent, static_cast<unsigned long long>(bits));
}

void print_text(const std::string& text) {
  const ParsedNumber p = dim::parse_number(text);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &p.value, sizeof bits);
  std::printf("t %s %c %08lx\n", text.c_str(), outcome_letter(p.outcome),
              static_cast<unsigned long>(bits));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: number_bits SEED COUNT\n");
    return 2;
  }
  const auto seed = std::strtoull(argv[1], nullptr, 10);
  const auto count = std::strtoull(argv[2], nullptr, 10);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  dim::test::DecimalCases cases(seed);
  for (unsigned long long i = 0; i < count; ++i) {
    const bool boundary = i % 2 == 1;
    if (i % 4 < 2) {
      const dim::test::Decimal& d =
          boundary ? cases.boundary_decimal(20) : cases.random_decimal(20);
      print_number(d, cases.chance(2));
    } else {
      print_text(cases.text(boundary ? cases.boundary_decimal(25) : cases.random_decimal(25)));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
