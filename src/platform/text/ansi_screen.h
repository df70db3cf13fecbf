// The 80x25 screen on a terminal: what to send to bring the terminal from what it shows to the
// picture, cell by cell, only where something changed, in the terminal's own terms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "machine/picture.h"
#include "platform/text/terminal_form.h"
#include "platform/transcript/text_cells.h"

namespace dim {

class AnsiScreen {
 public:
  explicit AnsiScreen(TerminalForm form = TerminalForm::ansi()) : form_(std::move(form)) {}

  // The terminal is taken over: the alternate screen, no line wrap at the margin, cursor hidden,
  // all black. `leave` gives it back as it was.
  const std::string& enter() const { return form_.enter; }
  const std::string& leave() const { return form_.leave; }
  const std::string& clear() const { return form_.clear; }
  const TerminalForm& form() const { return form_; }
  // What a terminal smaller than the screen shows instead of it; `rows_needed`: 25, or 24 while
  // the function-key line is hidden.
  std::string too_small(int columns, int rows, int rows_needed) const;

  // The bytes that make the terminal show `p`. `cursor`: the line editor waits for a key, and
  // the terminal's cursor stands where the program's cursor is (a block while overwriting, an
  // underline while inserting); otherwise it is hidden. `rows`: the first 24 or all 25 rows.
  enum class Cursor : std::uint8_t { Hidden, Block, Underline };
  std::string update(const Picture& p, Cursor cursor, int rows = kTextRows);
  // The terminal shows something else now (it was resized, or the message was shown): the next
  // update draws every cell.
  void invalidate() {
    valid_ = false;
    cursor_ = Cursor::Hidden;
  }

 private:
  TerminalForm form_;
  std::array<std::array<TextCell, kTextColumns>, kTextRows> shown_{};
  bool valid_ = false;
  Cursor cursor_ = Cursor::Hidden;  // as the terminal shows it
  int cursor_at_row_ = -1, cursor_at_col_ = -1;
};

}  // namespace dim
