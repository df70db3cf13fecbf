// The 80x25 screen on an ANSI terminal: what to send to bring the terminal from what it shows
// to the picture, cell by cell, only where something changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/picture.h"
#include "platform/transcript/text_cells.h"

namespace dim {

class AnsiScreen {
 public:
  // The terminal is taken over: the alternate screen, no line wrap at the margin, cursor hidden,
  // all black. `leave` gives it back as it was.
  static std::string enter();
  static std::string leave();
  // What a terminal smaller than the screen shows instead of it.
  static std::string too_small(int columns, int rows);

  // The bytes that make the terminal show `p`. `cursor`: the line editor waits for a key, and
  // the terminal's cursor stands where the program's cursor is (a block while overwriting, an
  // underline while inserting); otherwise it is hidden.
  enum class Cursor : std::uint8_t { Hidden, Block, Underline };
  std::string update(const Picture& p, Cursor cursor);
  // The terminal shows something else now (it was resized, or the message was shown): the next
  // update draws every cell.
  void invalidate() {
    valid_ = false;
    cursor_ = Cursor::Hidden;
  }

 private:
  std::array<std::array<TextCell, kTextColumns>, kTextRows> shown_{};
  bool valid_ = false;
  Cursor cursor_ = Cursor::Hidden;  // as the terminal shows it
  int cursor_at_row_ = -1, cursor_at_col_ = -1;
};

}  // namespace dim
