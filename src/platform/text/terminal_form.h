// What the terminal is sent to show the screen, in its own terms: the control strings of its
// terminfo entry (the plain ANSI ones when TERM names no terminal known here), its colours, the
// character set of the user's locale with a plain fallback for what it lacks, and NO_COLOR.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/picture.h"
#include "os/character_set.h"

namespace dim {

// The ink of the text: the sixteen colours, or a high-contrast form of one colour on black
// for every colour (the monochrome monitors).
enum class TextInk : std::uint8_t { Colours, Green, Amber, White };

struct TerminalForm {
  std::string enter;  // alternate screen, no wrap at the margin, cursor hidden, cleared
  std::string leave;  // the terminal as it was
  std::string clear;  // all blank, in the screen's colours
  std::string plain;  // plain text from the top left, cursor hidden (for a message)
  std::string hide_cursor, show_cursor;
  std::string block_cursor, underline_cursor;  // empty where the shape cannot be set
  std::string bell_sound;
  std::array<std::string, 16> ink;  // ink of each ANSI colour on black; empty: no colours
  std::vector<std::string> moves;   // to each cell, row by row from the top left
  os::CharacterSet charset = os::CharacterSet::Utf8;
  bool can_move = true;  // false: the terminal cannot place its cursor (TERM=dumb)

  const std::string& move(int row, int col) const {  // from 0
    return moves[static_cast<std::size_t>(row) * kTextColumns + static_cast<std::size_t>(col)];
  }
  // `c` in the terminal's character set, or its fallback.
  void append(std::string& out, char32_t c) const;

  // The plain ANSI form: the terminal's 16 colours, or none.
  static TerminalForm ansi(TextInk ink = TextInk::Colours, bool colours = true,
                           os::CharacterSet charset = os::CharacterSet::Utf8);
};

// For the terminal on standard output, as TERM, the locale and NO_COLOR describe it.
TerminalForm terminal_form(TextInk ink);

// The colour a monochrome ink shows everything in.
std::uint8_t one_colour(TextInk ink);
// NO_COLOR set and not empty.
bool no_color_asked();

// What stands for `c` where only ASCII can be written: the letter without its accent, a line
// or a corner for a box-drawing piece, a braille pattern by how many of its dots are lit.
char ascii_fallback(char32_t c);

}  // namespace dim
