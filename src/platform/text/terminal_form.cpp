#include "platform/text/terminal_form.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "machine/cp437.h"
#include "os/environment.h"

namespace dim {

std::uint8_t one_colour(TextInk ink) {
  switch (ink) {
    case TextInk::Green: return 10;
    case TextInk::Amber: return 11;  // the terminal's bright yellow is its nearest
    case TextInk::White: return 15;
    case TextInk::Colours: break;
  }
  return 7;
}

bool no_color_asked() {
  const char* no_color = os::environment("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

char ascii_fallback(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  // U+00C0 to U+00FF.
  static constexpr std::string_view kLatin =
      "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
  if (c >= 0xC0 && c <= 0xFF) return kLatin[c - 0xC0];
  if (c >= 0x2800 && c <= 0x28FF) {
    const int dots = std::popcount(static_cast<unsigned>(c - 0x2800));
    return dots == 0 ? ' ' : dots <= 2 ? '.' : dots <= 4 ? ':' : '#';
  }
  switch (c) {
    case 0x2500:
    case 0x2501: return '-';
    case 0x2550: return '=';
    case 0x2502:
    case 0x2503:
    case 0x2551: return '|';
    case 0x00A0: return ' ';
    case 0x00B1: return '+';
    case 0x00F7: return '/';
    case 0x00B0:
    case 0x00BA: return 'o';
    case 0x00AA: return 'a';
    case 0x00B7:
    case 0x2219: return '.';
    case 0x00B2: return '2';
    case 0x0192: return 'f';
    case 0x2191:
    case 0x25B2: return '^';
    case 0x2193:
    case 0x25BC: return 'v';
    case 0x2192:
    case 0x25BA: return '>';
    case 0x2190:
    case 0x25C4: return '<';
    default: break;
  }
  if (c >= 0x2500 && c <= 0x257F) return '+';  // the corners and crossings
  if (c >= 0x2580 && c <= 0x25A0) return '#';  // blocks and shades
  return '?';
}

void TerminalForm::append(std::string& out, char32_t c) const {
  switch (charset) {
    case os::CharacterSet::Utf8: append_utf8(out, c); return;
    case os::CharacterSet::Latin9:
      // The places Latin-9 gave other letters.
      if (c == 0xA4 || c == 0xA6 || c == 0xA8 || c == 0xB4 || c == 0xB8 || c == 0xBC || c == 0xBD ||
          c == 0xBE)
        break;
      [[fallthrough]];
    case os::CharacterSet::Latin1:
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out += static_cast<char>(static_cast<unsigned char>(c));
        return;
      }
      break;
    case os::CharacterSet::Ascii: break;
  }
  out += ascii_fallback(c);
}

TerminalForm TerminalForm::ansi(TextInk ink, bool colours, os::CharacterSet charset) {
  TerminalForm f;
  f.charset = charset;
  const auto ink_of = [&](std::uint8_t colour) -> std::string {
    if (!colours) return {};
    const std::uint8_t shown = ink == TextInk::Colours ? colour : one_colour(ink);
    const int code = shown < 8 ? 30 + shown : 90 + (shown - 8);
    return "\x1b[0;40;" + std::to_string(code) + 'm';
  };
  for (std::uint8_t c = 0; c < 16; ++c) f.ink[c] = ink_of(c);
  const std::string base = colours ? ink_of(7) : "\x1b[0m";
  f.enter = "\x1b[?1049h\x1b[?7l\x1b[?25l" + base + "\x1b[2J\x1b[H";
  f.leave = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";
  f.clear = base + "\x1b[2J";
  f.plain = "\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
  f.hide_cursor = "\x1b[?25l";
  f.show_cursor = "\x1b[?25h";
  f.block_cursor = "\x1b[2 q";
  f.underline_cursor = "\x1b[4 q";
  f.bell_sound = "\a";
  f.moves.reserve(std::size_t{kTextRows} * kTextColumns);
  for (int row = 1; row <= kTextRows; ++row)
    for (int col = 1; col <= kTextColumns; ++col)
      f.moves.push_back("\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H');
  return f;
}

}  // namespace dim
