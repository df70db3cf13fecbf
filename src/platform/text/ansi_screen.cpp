/*
 * Builds the byte strings that bring a terminal up to date, leaving the sending to the caller.
 * update compares each cell with shown_, its record of what the terminal already displays, so
 * every string it returns must be sent, in order. Once anything else has been drawn, too_small's
 * message for one, invalidate must come before the next update, or cells would wrongly count as
 * unchanged.
 */
#include "platform/text/ansi_screen.h"

#include <algorithm>

#include "os/translate.h"

namespace dim {

std::string AnsiScreen::too_small(int columns, int rows, int rows_needed) const {
  const std::string text =
      rows_needed > kTextRows - 1
          ? tr("The game needs a terminal of 80 columns and {1} rows while its function-key line "
               "is shown; this one has {2} and {3}. Make it larger (the game goes on meanwhile), "
               "or play with --text=lines.",
               {std::to_string(rows_needed), std::to_string(columns), std::to_string(rows)})
          : tr("The game needs a terminal of 80 columns and {1} rows; this one has {2} and {3}. "
               "Make it larger (the game goes on meanwhile), or play with --text=lines.",
               {std::to_string(rows_needed), std::to_string(columns), std::to_string(rows)});
  // Word-wrapped to the width: the terminal does not wrap while the game holds it.
  std::string out = form_.plain;
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 10));
  std::size_t line = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = end - pos;
    // The 1 is the space before the word: at width 80 with 75 used, four letters still fit, five
    // start a new line.
    if (line > 0 && line + 1 + word > width) {
      out += "\r\n";
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    // A word longer than the width is cut, as pos then skips all of it.
    out.append(text, pos, std::min(word, width));
    line += std::min(word, width);
    pos = end + 1;
  }
  return out;
}

std::string AnsiScreen::update(const Picture& p, Cursor cursor, int rows) {
  const bool editor_cursor = cursor != Cursor::Hidden;
  // The picture counts its cursor from 1, the cells here from 0.
  const int cursor_row = p.cursor_row - 1;
  const int cursor_col = std::min<int>(p.cursor_col, kTextColumns) - 1;
  std::string cells;
  int at_row = -1, at_col = -1;  // where the terminal's cursor stands after the last cell
  std::optional<std::uint8_t> colour;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      const bool under_cursor = editor_cursor && row == cursor_row && col == cursor_col;
      const TextCell cell = text_cell(p, row, col, under_cursor);
      auto& was = shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      if (valid_ && was == cell) continue;
      // Printing moved the terminal's cursor one right, so a run of changed neighbours needs one
      // move.
      if (row != at_row || col != at_col) cells += form_.move(row, col);
      // colour starts empty in each call, so the first cell sent sets its ink, even a blank.
      if (colour != cell.colour && !(cell.ch == U' ' && colour)) {  // a blank shows no ink
        cells += form_.ink[cell.colour];
        colour = cell.colour;
      }
      form_.append(cells, cell.ch);
      was = cell;
      at_row = row;
      at_col = col + 1;
    }
  }
  valid_ = true;
  const bool cursor_moves =
      cursor != cursor_ ||
      (editor_cursor && (cursor_row != cursor_at_row_ || cursor_col != cursor_at_col_));
  if (cells.empty() && !cursor_moves) return {};

  std::string out;
  // With no cell changed, a cursor going hidden sends just this.
  if (cursor_ != Cursor::Hidden) out += form_.hide_cursor;  // no cursor flickering over the cells
  out += cells;
  if (editor_cursor) {
    out += form_.move(cursor_row, cursor_col);
    out += cursor == Cursor::Block ? form_.block_cursor : form_.underline_cursor;
    out += form_.show_cursor;
  }
  cursor_ = cursor;
  cursor_at_row_ = cursor_row;
  cursor_at_col_ = cursor_col;
  return out;
}

}  // namespace dim
