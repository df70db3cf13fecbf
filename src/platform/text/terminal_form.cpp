#include "platform/text/terminal_form.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "machine/cp437.h"
#include "os/environment.h"

// Last: its macros name half the capabilities.
#include <term.h>

namespace dim {

namespace {

// The colour each ink form shows everything in.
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

// Empty when the entry lacks it, and when it is no string (terminfo's -1 then).
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || reinterpret_cast<std::intptr_t>(s) == -1) return {};
  return s;
}

}  // namespace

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

TerminalForm terminal_form(TextInk ink) {
  const os::CharacterSet charset = os::locale_character_set();
  const bool colours_allowed = !no_color_asked();
  int error = 0;
  if (setupterm(nullptr, fileno(stdout), &error) != 0)
    return TerminalForm::ansi(ink, colours_allowed, charset);

  TerminalForm f;
  f.charset = charset;
  const std::string cup = capability("cup");
  f.can_move = !cup.empty();
  const std::string setaf = capability("setaf"), setab = capability("setab");
  const std::string sgr0 = capability("sgr0"), bold = capability("bold");
  const int colours = tigetnum("colors");
  const bool colours_used = colours_allowed && colours >= 8 && !setaf.empty();
  const auto ink_of = [&](std::uint8_t colour) -> std::string {
    if (!colours_used) return {};
    const std::uint8_t shown = ink == TextInk::Colours ? colour : one_colour(ink);
    std::string s = sgr0;
    if (!setab.empty()) s += tiparm(setab.c_str(), 0);
    if (colours >= 16) return s + tiparm(setaf.c_str(), static_cast<int>(shown));
    // Eight colours: the bright ones are the bold ones.
    if (shown >= 8) s += bold;
    return s + tiparm(setaf.c_str(), static_cast<int>(shown & 7));
  };
  for (std::uint8_t c = 0; c < 16; ++c) f.ink[c] = ink_of(c);
  const std::string base = colours_used ? ink_of(7) : sgr0;
  const std::string clear = capability("clear");
  f.hide_cursor = capability("civis");
  f.show_cursor = capability("cnorm");
  const std::string set_shape = capability("Ss");
  if (!set_shape.empty()) {
    f.block_cursor = tiparm(set_shape.c_str(), 2);
    f.underline_cursor = tiparm(set_shape.c_str(), 4);
  }
  f.enter = capability("smcup") + capability("rmam") + f.hide_cursor + base + clear;
  f.leave = sgr0 + (set_shape.empty() ? "" : capability("Se")) + capability("smam") +
            f.show_cursor + capability("rmcup");
  f.clear = base + clear;
  f.plain = sgr0 + f.hide_cursor + clear;
  f.bell_sound = capability("bel");
  if (f.can_move) {
    f.moves.reserve(std::size_t{kTextRows} * kTextColumns);
    for (int row = 0; row < kTextRows; ++row)
      for (int col = 0; col < kTextColumns; ++col)
        f.moves.emplace_back(tiparm(cup.c_str(), row, col));
  }
  del_curterm(cur_term);
  return f;
}

}  // namespace dim
