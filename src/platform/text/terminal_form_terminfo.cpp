// The terminal's own control strings, from its terminfo entry.
#include "platform/text/terminal_form.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Last: its macros name half the capabilities.
#include <term.h>

namespace dim {

namespace {

// Empty when the entry lacks it, and when it is no string (terminfo's -1 then).
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || reinterpret_cast<std::intptr_t>(s) == -1) return {};
  return s;
}

}  // namespace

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
