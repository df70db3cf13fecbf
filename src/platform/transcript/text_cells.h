// The screen read as text: what each of the 80x25 cells shows, in a terminal's terms.
//
// A cell shows the character that text output wrote into it, in the colour of its ink; a blank
// cell with lit pixels holds part of a drawing, shown as a braille pattern of its 8x8 pixels
// (each dot stands for 4x2 pixels), so that the drawing keeps its place and shape among the
// text at the scale of the text grid.
#pragma once

#include <cstdint>

#include "machine/picture.h"

namespace dim {

struct TextCell {
  char32_t ch = U' ';
  std::uint8_t colour = 7;  // ANSI colour 0 to 15 of its ink (7 for a blank cell)
  bool operator==(const TextCell&) const = default;
};

// The ANSI colour (0 to 7 normal, 8 to 15 bright) nearest to one of the sixteen RGBI colours:
// blue stays blue, brown is shown as the dark yellow of the terminal.
std::uint8_t ansi_colour(Rgb c);

// Row and column from 0. `ignore_pixels`: the cell under the line editor's cursor, whose lit
// pixels are the cursor and not a drawing.
TextCell text_cell(const Picture& p, int row, int col, bool ignore_pixels = false);
// Whether the cell is blank text with lit pixels: part of a drawing.
bool is_drawing_cell(const Picture& p, int row, int col);
// The braille pattern of the cell's pixels (U+2800 when none is lit).
char32_t braille_of_cell(const Picture& p, int row, int col);

// Whether the row shows anything: text or lit pixels. Row 25 shows nothing while the function-key
// line is hidden, and a terminal of 24 rows then holds the whole screen.
bool row_shows_anything(const Picture& p, int row);

// Whether anything is drawn on the screen outside the text (the cell under the text cursor
// left out, where the line editor draws its cursor).
bool has_drawing(const Picture& p);

}  // namespace dim
