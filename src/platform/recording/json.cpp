#include "platform/recording/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dim {

// ---- JSON --------------------------------------------------------------------------------------

std::string json_string(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (const char ch : utf8) {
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
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  const std::string sign = std::signbit(value) ? "-" : "";
  const float magnitude = std::fabs(value);
  // The fewest significant digits that read back as the same float and, of those, the
  // closest to it. printf rounds to the nearest; next to a power of two the neighbour above
  // can read back where the nearest does not.
  long long digits = 0;
  int exponent = 0;  // of the first digit
  int count = 0;
  for (int precision = 1; precision <= 9 && count == 0; ++precision) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(magnitude));
    const char* e = std::strchr(buf, 'e');
    long long nearest = 0;
    for (const char* c = buf; c < e; ++c)
      if (*c != '.') nearest = nearest * 10 + (*c - '0');
    const int first = std::atoi(e + 1);
    double best = 0;
    for (const long long candidate : {nearest, nearest - 1, nearest + 1}) {
      char text[40];
      std::snprintf(text, sizeof text, "%llde%d", candidate, first - precision + 1);
      if (candidate <= 0 || std::strtof(text, nullptr) != magnitude) continue;
      const double off = std::fabs(std::strtod(text, nullptr) - static_cast<double>(magnitude));
      if (candidate == nearest) {
        digits = candidate;
        count = precision;
        exponent = first;
        break;
      }
      if (count != 0 && off >= best) continue;  // printf's nearest wins a tie (it rounds to even)
      best = off;
      digits = candidate;
      count = precision;
      exponent = first;
    }
  }
  std::string d = std::to_string(digits);
  exponent += static_cast<int>(d.size()) - count;  // 99 + 1 became 100
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  const auto n = static_cast<int>(d.size());

  // Scientific as printf writes it, at least two digits of exponent: 1e+10, 1.5e-07.
  std::string scientific = d.substr(0, 1);
  if (n > 1) scientific += "." + d.substr(1);
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += exp_text;
  // Fixed: 0.001, 12.5, and a whole number written exactly (its digits past the shortest are
  // free, and the exact ones are the closest).
  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + d;
  } else if (n <= exponent + 1) {
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(magnitude));
    fixed = whole;
  } else {
    const auto point = static_cast<std::size_t>(exponent) + 1;
    fixed = d.substr(0, point) + "." + d.substr(point);
  }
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
