// Decimal numbers for comparing number conversions: random ones over the whole range of a
// double, and ones at the boundaries where the roundings decide (ties between extended values,
// double and single midpoints, the largest double and single, the subnormals), cut from the
// exact decimal expansion of the boundary; and the texts a player could type for them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dim::test {

// A decimal number written out: digits (no leading zero) x 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// (2 x m + half) x 2^(power - 1), exactly.
inline Decimal exact_decimal(std::uint64_t m, bool half, int power) {
  constexpr std::uint64_t kBase = 1000000000;  // nine decimal digits a limb, least first
  std::vector<std::uint64_t> limbs;
  for (std::uint64_t v = m; v != 0; v /= kBase) limbs.push_back(v % kBase);
  const auto multiply = [&](std::uint64_t factor) {  // factor <= 2^33
    std::uint64_t carry = 0;
    for (std::uint64_t& l : limbs) {
      const std::uint64_t p = l * factor + carry;
      l = p % kBase;
      carry = p / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
  };
  multiply(2);
  if (half) {
    if (limbs.empty()) limbs.push_back(0);
    ++limbs[0];  // 2m is even: no carry
  }
  Decimal d;
  int p = power - 1;
  for (; p >= 33; p -= 33) multiply(std::uint64_t{1} << 33);
  if (p > 0) multiply(std::uint64_t{1} << p);
  if (p < 0) {  // x 2^-q = x 5^q x 10^-q
    d.exponent = p;
    int q = -p;
    for (; q >= 14; q -= 14) multiply(6103515625);  // 5^14
    for (; q > 0; --q) multiply(5);
  }
  for (std::size_t i = limbs.size(); i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    if (i + 1 != limbs.size()) part.insert(0, 9 - part.size(), '0');
    d.digits += part;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  return d;
}

// The digits as a number, the last ones dropped while they are too many for 64 bits.
inline void as_number(const Decimal& d, std::uint64_t& digits, long long& exponent) {
  constexpr std::uint64_t kMaxDigits = std::numeric_limits<std::uint64_t>::max();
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

class DecimalCases {
 public:
  explicit DecimalCases(std::uint64_t seed) : random_(seed) {}

  // 1 to max_digits digits, anywhere from far below the smallest subnormal double to far above
  // the largest double, often near the places where the range of a single or double ends.
  const Decimal& random_decimal(std::size_t max_digits) {
    const std::size_t count = index_below(max_digits) + 1;
    Decimal& d = scratch_;
    d.digits.clear();
    d.digits.push_back(static_cast<char>('1' + below(9)));
    for (std::size_t i = 1; i < count; ++i) d.digits.push_back(digit());
    // The power of ten of the leading digit.
    static constexpr std::array<int, 10> kEdges = {-346, -324, -308, -45, -38,
                                                   0,    38,   308,  314, 332};
    int lead;
    if (chance(3)) {  // each draw a statement of its own: the order is then every compiler's
      const int edge = kEdges[index_below(kEdges.size())];
      lead = edge + static_cast<int>(below(9)) - 4;
    } else {
      lead = static_cast<int>(below(700)) - 365;
    }
    d.exponent = lead - static_cast<int>(count) + 1;
    return d;
  }

  // A boundary where a rounding decides, or right beside it, as a number of 1 to max_digits
  // digits (often all of them): cut off from its exact expansion, or one unit in the last digit
  // above that. Each boundary gives a few numbers.
  const Decimal& boundary_decimal(std::size_t max_digits) {
    if (uses_ == 0) {
      if (boundaries_.empty()) refill();
      exact_ = std::move(boundaries_.back());
      boundaries_.pop_back();
      uses_ = kUses;
    }
    --uses_;
    Decimal& d = scratch_;
    d = exact_;
    const std::size_t count = chance(2) ? max_digits - index_below(2) : index_below(max_digits) + 1;
    if (d.digits.size() > count) {
      d.exponent += static_cast<int>(d.digits.size() - count);
      d.digits.resize(count);
      if (chance(2)) up_one(d);
    }
    return d;
  }

  // As typed: an optional sign, the digits with a point somewhere (or none), an exponent with
  // any of its letters when one is needed (or also when not), now and then a type mark.
  const std::string& text(const Decimal& d) {
    std::string& text = text_;
    text.clear();
    if (chance(2)) text += chance(2) ? '-' : '+';
    const std::size_t n = d.digits.size();
    // Digits before the point, from a leading ".000" to all of them, or no point at all.
    const auto at = static_cast<long long>(below(n + 2));
    const auto before = at - (chance(4) ? 3 : 0);
    if (before <= 0) {
      text += chance(2) ? "0." : ".";
      text.append(static_cast<std::size_t>(-before), '0');
      text += d.digits;
    } else if (static_cast<std::size_t>(before) > n) {
      text += d.digits;
    } else {  // a point after the last digit, too
      text.append(d.digits, 0, static_cast<std::size_t>(before));
      text += '.';
      text.append(d.digits, static_cast<std::size_t>(before));
    }
    const long long exponent =
        d.exponent + static_cast<long long>(n) - std::min(before, static_cast<long long>(n));
    if (exponent != 0 || chance(4)) {
      text += "EeDd"[below(4)];
      if (exponent >= 0 && chance(2)) text += '+';
      text += std::to_string(exponent);
    }
    if (chance(16)) text += "!#%&"[below(4)];
    return text;
  }

  bool chance(std::uint64_t one_in) { return below(one_in) == 0; }

 private:
  static constexpr int kUses = 6;
  std::mt19937_64 random_;
  std::vector<Decimal> boundaries_;
  Decimal exact_;
  int uses_ = 0;
  Decimal scratch_;  // the numbers and texts are built in these two, again and again
  std::string text_;

  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  std::size_t index_below(std::size_t n) { return static_cast<std::size_t>(below(n)); }
  char digit() { return static_cast<char>('0' + below(10)); }

  static void up_one(Decimal& d) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) d.digits.insert(0, 1, '1');
    else ++d.digits[i - 1];
  }

  // Midway between extended values at and around m x 2^e (m in [2^63, 2^64)), the value itself,
  // and the same one double unit (2^11 extended units) to each side.
  void around(std::uint64_t m, int e) {
    static constexpr std::array<std::int64_t, 5> kOffsets = {-2048, -1, 0, 1, 2048};
    for (std::int64_t o : kOffsets) {
      const std::uint64_t v = m + static_cast<std::uint64_t>(o);
      if (v >> 63 == 0) continue;  // past the ends of the binade
      boundaries_.push_back(exact_decimal(v, o != 0, e));
      if (o == 0) boundaries_.push_back(exact_decimal(v, true, e));
    }
  }

  // The leading bit's place: often at the ends of the range in question, else anywhere in it.
  int place(int lowest, int highest) {
    if (chance(4)) {
      const int step = static_cast<int>(below(3));
      return chance(2) ? lowest + step : highest - step;
    }
    return lowest + static_cast<int>(below(static_cast<std::uint64_t>(highest - lowest + 1)));
  }

  void refill() {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    switch (below(7)) {
      case 0: {  // any extended value, over all the places digits x 10^exponent can reach
        const int at = place(-1150, 1104);
        around(kTop | random_(), at - 63);
        break;
      }
      case 1: {  // a double midpoint: 54 bits, the last one set
        const std::uint64_t odd = (std::uint64_t{1} << 53) | (random_() >> 11) | 1u;
        around(odd << 10, place(-1022, 1023) - 63);
        break;
      }
      case 2: {  // a single midpoint: 25 bits, the last one set
        const std::uint64_t odd = (std::uint64_t{1} << 24) | (random_() >> 40) | 1u;
        around(odd << 39, place(-149, 127) - 63);
        break;
      }
      case 3: {  // a double midpoint among the subnormals: below 2^-1022, in units of 2^-1075
        const unsigned bits = static_cast<unsigned>(below(53)) + 1;
        const std::uint64_t odd =
            (random_() >> (64 - bits)) | 1u | (std::uint64_t{1} << (bits - 1));
        const unsigned pad = 64 - bits;
        around(odd << pad, -1075 - static_cast<int>(pad));
        break;
      }
      case 4:  // the largest double, and 2^1024 above it
        around(((std::uint64_t{1} << 53) - 1) << 11, 1023 - 63);
        around(kTop, 1024 - 63);
        break;
      case 5:  // the largest single, the least double that rounds beyond it, and 2^128
        around(((std::uint64_t{1} << 24) - 1) << 40, 127 - 63);
        around(((std::uint64_t{1} << 25) - 1) << 39, 127 - 63);
        around(kTop, 128 - 63);
        break;
      default:  // the smallest subnormals: single and double, and halves of them
        around(kTop, place(-151, -148) - 63);
        around(kTop, place(-1076, -1073) - 63);
        break;
    }
  }
};

}  // namespace dim::test
