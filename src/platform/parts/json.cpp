/*
 * Turns text and floats into JSON tokens. json_number filters out values that are not finite, then
 * uses std::to_chars where the library has it and shortest_float_text where it does not. That
 * fallback prints with rising precision until the text reads back, splits the result into sign,
 * digits and exponent, and lays them out in the shorter of two notations.
 */
#include "platform/parts/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dim {

// ---- JSON --------------------------------------------------------------------------------------

std::string json_string(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (const char ch : utf8) {
    // Unsigned, so that bytes from 0x80 up do not compare below 0x20: UTF-8 sequences pass through
    // unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string shortest_float_text(float value) {
  // The fewest significant digits that read back as the same float.
  char buf[32];
  // Nine significant digits (precision 8) tell all floats apart, so a finite value leaves the loop
  // with a matching text; 0.1f already stops at "1e-01".
  for (int precision = 0; precision < 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision, static_cast<double>(value));
    if (std::strtof(buf, nullptr) == value) break;
  }
  std::string text(buf);
  std::string sign;
  if (text.front() == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  const std::size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  const auto count = static_cast<int>(digits.size());

  // Scientific as printf writes it, at least two digits of exponent: 1e+10, 1.5e-07.
  std::string scientific = digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  char exp_text[8];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += exp_text;
  // Fixed: 100, 0.001, 12.5.
  std::string fixed;
  if (exponent < 0) {
    // Digits "1" with exponent -3 get two zeros after the point: 0.001.
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (count <= exponent + 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    // Digits "125" with exponent 1 are split after two digits: 12.5.
    const auto point = static_cast<std::size_t>(exponent + 1);
    fixed = digits.substr(0, point) + "." + digits.substr(point);
  }
  // Equal lengths go to the fixed form: 0.001 stays (5 characters against 5), while 0.0001 becomes
  // 1e-04.
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

std::string json_number(float value) {
  if (!std::isfinite(value)) return "null";  // JSON has no such numbers
#if defined(__cpp_lib_to_chars)
  char buf[32];
  // The shortest text that reads back as the same float.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "null";
  return std::string(buf, end);
#else
  return shortest_float_text(value);  // a library without floating-point to_chars (wasm's)
#endif
}

}  // namespace dim
