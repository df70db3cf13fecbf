#include "platform/text/ansi_screen.h"

#include <algorithm>

#include "machine/cp437.h"

namespace dim {

namespace {

void move_to(std::string& out, int row, int col) {  // from 0
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

// Ink on black: 30-37 and 90-97.
void set_colour(std::string& out, std::uint8_t colour) {
  const int code = colour < 8 ? 30 + colour : 90 + (colour - 8);
  out += "\x1b[0;40;" + std::to_string(code) + 'm';
}

}  // namespace

std::string AnsiScreen::enter() {
  // Alternate screen, no autowrap, hidden cursor, black, cleared.
  return "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0;40;37m\x1b[2J\x1b[H";
}

std::string AnsiScreen::leave() {
  // Colours, cursor shape, wrap and cursor back; the main screen as it was.
  return "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";
}

std::string AnsiScreen::too_small(int columns, int rows, int rows_needed) {
  const std::string why =
      rows_needed > kTextRows - 1 ? " while its function-key line is shown" : "";
  const std::string text = "The game needs a terminal of 80 columns and " +
                           std::to_string(rows_needed) + " rows" + why + "; this one has " +
                           std::to_string(columns) + " and " + std::to_string(rows) +
                           ". Make it larger (the game goes on meanwhile), or play with "
                           "--text=lines.";
  // Word-wrapped to the width: the terminal does not wrap while the game holds it.
  std::string out = "\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 10));
  std::size_t line = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = end - pos;
    if (line > 0 && line + 1 + word > width) {
      out += "\r\n";
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out.append(text, pos, std::min(word, width));
    line += std::min(word, width);
    pos = end + 1;
  }
  return out;
}

std::string AnsiScreen::update(const Picture& p, Cursor cursor, int rows) {
  const bool editor_cursor = cursor != Cursor::Hidden;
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
      if (row != at_row || col != at_col) move_to(cells, row, col);
      if (colour != cell.colour && !(cell.ch == U' ' && colour)) {  // a blank shows no ink
        set_colour(cells, cell.colour);
        colour = cell.colour;
      }
      append_utf8(cells, cell.ch);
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
  if (cursor_ != Cursor::Hidden) out += "\x1b[?25l";  // no cursor flickering over the cells
  out += cells;
  if (editor_cursor) {
    move_to(out, cursor_row, cursor_col);
    out += cursor == Cursor::Block ? "\x1b[2 q" : "\x1b[4 q";
    out += "\x1b[?25h";
  }
  cursor_ = cursor;
  cursor_at_row_ = cursor_row;
  cursor_at_col_ = cursor_col;
  return out;
}

}  // namespace dim
