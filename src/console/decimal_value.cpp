// Decimal to binary, exactly: digits x 10^e = digits x 5^e x 2^e. For e >= 0 that is an integer,
// formed in full (from a table of every 27th power of 5) and rounded once. For e < 0 it is
// digits / 5^-e x 2^e: the long division of digits x 2^s by 5^-e, with s chosen so that the
// quotient has 65 or 66 bits, gives the 64 bits of the significand, the bit after them, and
// (from the remainder) whether anything lies beyond. The rounding to double is then done on that
// integer significand, and the double put together from its bits.
#include "console/decimal_value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == sizeof(std::uint64_t),
              "doubles are put together from their IEEE bits");

namespace dim {

namespace {

constexpr long long kLowestExponent = -346;
constexpr long long kHighestExponent = 314;

constexpr std::uint64_t kLimbMask = 0xFFFFFFFFu;

// The powers of 5 that fit a limb.
constexpr std::array<std::uint32_t, 14> kSmallPowersOf5 = {
    1,     5,      25,      125,     625,      3125,      15625,
    78125, 390625, 1953125, 9765625, 48828125, 244140625, 1220703125};

// A natural number in 32-bit limbs, least significant first; the limbs from `size` on are 0.
// The largest one formed is a dividend of 65 bits more than 5^346 (804 bits), shifted by up to
// 31 bits with its divisor, plus the zero limb the division needs on top: 30 limbs.
struct Natural {
  static constexpr std::size_t kLimbs = 32;
  std::array<std::uint32_t, kLimbs> limb{};
  std::size_t size = 0;

  constexpr Natural() = default;
  constexpr explicit Natural(std::uint64_t v) {
    limb[0] = static_cast<std::uint32_t>(v);
    limb[1] = static_cast<std::uint32_t>(v >> 32);
    size = limb[1] != 0 ? 2 : limb[0] != 0 ? 1 : 0;
  }

  std::uint32_t at(std::size_t i) const { return i < size ? limb[i] : 0u; }

  unsigned bit_length() const {
    if (size == 0) return 0;
    return static_cast<unsigned>(32 * (size - 1)) +
           static_cast<unsigned>(std::bit_width(limb[size - 1]));
  }

  constexpr void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint64_t p = std::uint64_t{limb[i]} * factor + carry;
      limb[i] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limb[size++] = static_cast<std::uint32_t>(carry);
  }

  constexpr void multiply_by_power_of_5(unsigned n) {
    for (; n >= 13; n -= 13) multiply(kSmallPowersOf5[13]);
    if (n > 0) multiply(kSmallPowersOf5[n]);
  }

  void shift_left(unsigned bits) {
    if (size == 0) return;
    const std::size_t whole = bits / 32;
    const unsigned part = bits % 32;
    if (part == 0) {
      for (std::size_t i = size; i-- > 0;) limb[i + whole] = limb[i];
      size += whole;
    } else {
      limb[size + whole] = limb[size - 1] >> (32 - part);
      for (std::size_t i = size - 1; i > 0; --i)
        limb[i + whole] = (limb[i] << part) | (limb[i - 1] >> (32 - part));
      limb[whole] = limb[0] << part;
      size += whole + 1;
      if (limb[size - 1] == 0) --size;
    }
    std::fill(limb.begin(), limb.begin() + static_cast<std::ptrdiff_t>(whole), 0u);
  }

  // The 64 bits from bit `low` up.
  std::uint64_t bits_from(unsigned low) const {
    const std::size_t i = low / 32;
    const unsigned offset = low % 32;
    const std::uint64_t lower = std::uint64_t{at(i)} | std::uint64_t{at(i + 1)} << 32;
    if (offset == 0) return lower;
    return lower >> offset | std::uint64_t{at(i + 2)} << (64 - offset);
  }

  bool bit(unsigned i) const { return (at(i / 32) >> (i % 32) & 1u) != 0; }

  bool any_bit_below(unsigned end) const {
    const std::size_t whole = end / 32;
    for (std::size_t i = 0; i < whole && i < size; ++i)
      if (limb[i] != 0) return true;
    return (at(whole) & ((1u << (end % 32)) - 1u)) != 0;
  }

  void trim() {
    while (size > 0 && limb[size - 1] == 0) --size;
  }
};

Natural product(const Natural& a, const Natural& b) {
  Natural p;
  for (std::size_t i = 0; i < a.size; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size; ++j) {
      const std::uint64_t t = std::uint64_t{a.limb[i]} * b.limb[j] + p.limb[i + j] + carry;
      p.limb[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    p.limb[i + b.size] = static_cast<std::uint32_t>(carry);
  }
  p.size = a.size + b.size;
  p.trim();
  return p;
}

// 5^0, 5^27, 5^54, ... 5^324: the rest of a power up to 5^346 is at most two limb factors.
constexpr unsigned kPowerStep = 27;
constexpr std::size_t kPowerCount = 13;
constexpr std::array<Natural, kPowerCount> kPowersOf5 = [] {
  std::array<Natural, kPowerCount> table{};
  Natural p(1);
  for (Natural& t : table) {
    t = p;
    p.multiply_by_power_of_5(kPowerStep);
  }
  return table;
}();
static_assert(kPowerCount * kPowerStep > static_cast<std::size_t>(-kLowestExponent) &&
              kPowerCount * kPowerStep > static_cast<std::size_t>(kHighestExponent));

Natural power_of_5(unsigned n) {
  Natural p = kPowersOf5[n / kPowerStep];
  p.multiply_by_power_of_5(n % kPowerStep);
  return p;
}

struct Quotient {
  Natural value{0};
  bool inexact = false;  // a remainder was left
};

// Long division of u by v (v nonzero, u > v), 32 bits of quotient a step, each estimated from
// the top limbs and corrected.
Quotient divide(Natural u, Natural v) {
  // The divisor's top bit at the top of its limb, and at least two limbs, for the estimates.
  unsigned shift = static_cast<unsigned>(std::countl_zero(v.limb[v.size - 1]));
  if (v.size == 1) shift += 32;
  u.shift_left(shift);
  v.shift_left(shift);
  const std::size_t n = v.size;
  const std::size_t m = u.size - n;  // u has m + n limbs and a zero one above them
  const std::uint64_t top = v.limb[n - 1];
  const std::uint64_t next = v.limb[n - 2];

  Quotient q;
  for (std::size_t j = m + 1; j-- > 0;) {
    const std::uint64_t head = std::uint64_t{u.limb[j + n]} << 32 | u.limb[j + n - 1];
    std::uint64_t digit = head / top;
    std::uint64_t rest = head % top;
    // Too large by at most two; the next limb tells most of the cases.
    while (digit > kLimbMask || digit * next > (rest << 32 | u.limb[j + n - 2])) {
      --digit;
      rest += top;
      if (rest > kLimbMask) break;
    }
    // u[j .. j+n] -= digit x v
    std::uint64_t carry = 0;
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t p = digit * v.limb[i] + carry;
      carry = p >> 32;
      const std::uint64_t t = std::uint64_t{u.limb[i + j]} - (p & kLimbMask) - borrow;
      u.limb[i + j] = static_cast<std::uint32_t>(t);
      borrow = t >> 63;
    }
    const std::uint64_t t = std::uint64_t{u.limb[j + n]} - carry - borrow;
    u.limb[j + n] = static_cast<std::uint32_t>(t);
    if ((t >> 63) != 0) {  // one too large after all: add v back
      --digit;
      std::uint64_t c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = std::uint64_t{u.limb[i + j]} + v.limb[i] + c;
        u.limb[i + j] = static_cast<std::uint32_t>(s);
        c = s >> 32;
      }
      u.limb[j + n] = static_cast<std::uint32_t>(u.limb[j + n] + c);
    }
    q.value.limb[j] = static_cast<std::uint32_t>(digit);
  }
  q.value.size = m + 1;
  q.value.trim();
  q.inexact = std::any_of(u.limb.begin(), u.limb.begin() + static_cast<std::ptrdiff_t>(n),
                          [](std::uint32_t l) { return l != 0; });
  return q;
}

// n x 2^exponent (n nonzero), and when inexact something more, less than one unit of n's last
// bit: to 64 bits, to nearest, ties to even. Only numbers of more than 64 bits are inexact.
Extended round_to_64_bits(const Natural& n, int exponent, bool inexact) {
  const unsigned length = n.bit_length();
  if (length <= 64) {
    const unsigned pad = 64 - length;
    return {n.bits_from(0) << pad, exponent - static_cast<int>(pad)};
  }
  const unsigned drop = length - 64;
  std::uint64_t m = n.bits_from(drop);
  const bool half = n.bit(drop - 1);
  const bool beyond = inexact || n.any_bit_below(drop - 1);
  int e = exponent + static_cast<int>(drop);
  if (half && (beyond || (m & 1u) != 0) && ++m == 0) {
    m = std::uint64_t{1} << 63;  // all ones rounded up: the next power of two
    ++e;
  }
  return {m, e};
}

// m / 2^drop rounded to nearest, ties to even.
std::uint64_t shift_right_rounded(std::uint64_t m, unsigned drop) {
  if (drop == 0) return m;
  if (drop > 64) return 0;  // below half a unit
  const std::uint64_t kept = drop == 64 ? 0 : m >> drop;
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  const std::uint64_t rest = m & (half | (half - 1));
  return rest > half || (rest == half && (kept & 1u) != 0) ? kept + 1 : kept;
}

constexpr int kDoubleBias = 1023;
constexpr int kDoubleLowestUnit = -1074;  // the place of the smallest subnormal's bit
constexpr unsigned kDoubleFraction = 52;
// DBL_MAX's significand on 64 bits, with the exponent of a 64-bit significand at the top place.
constexpr std::uint64_t kLargestDouble = ((std::uint64_t{1} << 53) - 1) << 11;

DecimalValue to_double(Extended x, bool negative) {
  const int top = x.exponent + 63;  // the place of the leading bit
  if (top > kDoubleBias || (top == kDoubleBias && x.significand > kLargestDouble)) return {true};
  std::uint64_t bits;
  if (top >= 1 - kDoubleBias) {
    std::uint64_t m = shift_right_rounded(x.significand, 11);
    int biased = top + kDoubleBias;
    if ((m >> (kDoubleFraction + 1)) != 0) {  // rounded up to the next power of two
      m >>= 1;
      ++biased;
    }
    bits = static_cast<std::uint64_t>(biased) << kDoubleFraction |
           (m & ((std::uint64_t{1} << kDoubleFraction) - 1));
  } else {
    // Whole units of the smallest subnormal. Rounded up to 2^52 units it is the smallest normal
    // double, whose bits are the same number.
    const auto drop = static_cast<unsigned>(kDoubleLowestUnit - x.exponent);
    bits = shift_right_rounded(x.significand, drop);
  }
  if (negative) bits |= std::uint64_t{1} << 63;
  DecimalValue v;
  std::memcpy(&v.value, &bits, sizeof bits);  // std::bit_cast, where the library lacks it
  return v;
}

}  // namespace

Extended decimal_extended(std::uint64_t digits, long long exponent) {
  exponent = std::clamp(exponent, kLowestExponent, kHighestExponent);
  Natural n(digits);
  if (exponent >= 0) {
    const auto fives = static_cast<unsigned>(exponent);
    n.multiply_by_power_of_5(fives % kPowerStep);
    n = product(n, kPowersOf5[fives / kPowerStep]);
    return round_to_64_bits(n, static_cast<int>(exponent), false);
  }
  const auto fifths = static_cast<unsigned>(-exponent);
  const Natural divisor = power_of_5(fifths);
  // digits x 2^shift / 5^fifths lies in [2^64, 2^66).
  const unsigned shift = 65 + divisor.bit_length() - n.bit_length();
  n.shift_left(shift);
  const Quotient q = divide(n, divisor);
  return round_to_64_bits(q.value, -static_cast<int>(shift) - static_cast<int>(fifths), q.inexact);
}

DecimalValue decimal_value(std::uint64_t digits, long long exponent, bool negative) {
  if (digits == 0) return {};
  return to_double(decimal_extended(digits, exponent), negative);
}

}  // namespace dim
