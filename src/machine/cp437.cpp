#include "machine/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dim {
namespace {

// What each code shows on the screen. The codes below 32 and 7Fh are the symbols the font draws
// for them; code 0 draws nothing, so it reads as a blank.
// clang-format off
constexpr std::array<char32_t, 256> kUnicode = {
    // 00-0F
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 10-1F
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20-7F: ASCII, with the house at 7Fh
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80-AF: accented letters, currency, punctuation
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // B0-DF: shades, box drawing, blocks
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // E0-FF: Greek and mathematics; FFh is the no-break space
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// Look-alikes that keyboards and texts produce for the same glyph; read, never written.
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {U'β', 0xE1},  // Greek beta for the sharp s
    {U'μ', 0xE6},  // Greek mu for the micro sign
    {U'Ω', 0xEA},  // ohm sign
    {U'∑', 0xE4},  // n-ary sum
    {U'ϕ', 0xED},  // phi symbol
    {U'∅', 0xED},  // empty set
    {U'∈', 0xEE},  // element of, for the epsilon
};

struct Entry {
  char32_t unicode;
  std::uint8_t code;
};

// The symbols above 7Eh and below 20h, sorted for a binary search.
constexpr auto kInverse = [] {
  constexpr std::size_t n = 256 - 95 - 1 + std::size(kAliases);  // all but ASCII 20h-7Eh and 00h
  std::array<Entry, n> table{};
  std::size_t i = 0;
  for (std::size_t c = 1; c < 256; ++c)
    if (c < 0x20 || c > 0x7E) table[i++] = {kUnicode[c], static_cast<std::uint8_t>(c)};
  for (const auto& [u, code] : kAliases) table[i++] = {u, code};
  std::sort(table.begin(), table.end(),
            [](const Entry& a, const Entry& b) { return a.unicode < b.unicode; });
  return table;
}();

}  // namespace

char32_t unicode_of(std::uint8_t cp437) { return kUnicode[cp437]; }

std::optional<std::uint8_t> cp437_of(char32_t unicode) {
  // ASCII, controls included, is the same in both.
  if (unicode < 0x80) return static_cast<std::uint8_t>(unicode);
  const auto it = std::lower_bound(kInverse.begin(), kInverse.end(), unicode,
                                   [](const Entry& e, char32_t u) { return e.unicode < u; });
  if (it == kInverse.end() || it->unicode != unicode) return std::nullopt;
  return it->code;
}

std::string utf8_from_cp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (const char ch : cp437) {
    const auto c = static_cast<std::uint8_t>(ch);
    // Tab and the line ends keep their meaning in a file or on a terminal.
    if (c == '\t' || c == '\n' || c == '\r') out += ch;
    else append_utf8(out, kUnicode[c]);
  }
  return out;
}

Cp437Text cp437_from_utf8(std::string_view utf8) {
  Cp437Text out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto u = next_utf8(utf8, pos);
    const auto code = u ? cp437_of(*u) : std::nullopt;
    out += static_cast<char>(code ? *code : '?');
  }
  return out;
}

std::optional<char32_t> next_utf8(std::string_view s, std::size_t& pos) {
  if (pos >= s.size()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(s[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // Length of the sequence, the bits the lead byte carries, and the smallest value that needs
  // this length (anything below it is an overlong form).
  struct Form {
    std::uint8_t mask, match;
    std::size_t len;
    char32_t min;
  };
  constexpr Form kForms[] = {
      {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  for (const Form& f : kForms) {
    if ((lead & f.mask) == f.match) {
      len = f.len;
      c = lead & static_cast<std::uint8_t>(~f.mask);
      min = f.min;
      break;
    }
  }
  // A bad sequence costs one byte, so that a reader can carry on after it.
  if (len == 0 || s.size() - pos < len) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += len;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;  // not a character
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace dim
