// The screen as a plain transcript, for screen readers, bots and logs.
//
// Each row of text is written once, in UTF-8, without trailing blanks, when it is complete: when
// the cursor has left it (a line end), or, for the row of the cursor, up to the cursor when the
// program starts to wait for a key, so that the prompt "? " stands there before the answer;
// what is typed then follows as it is echoed. A cleared screen is one blank line (or a form
// feed on a line of its own) before the next screen's first row. A row that filled the last
// column and went on into the next is one line with it, as it was written. A drawing is one
// line, "[en bild: ...]" with the program's words for it; a wait for a key other than an entry
// is the line "[tryck en tangent]", so that a reader knows a key is wanted. Row 25, the
// function-key line, is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/picture.h"

namespace dim {

class Transcript {
 public:
  explicit Transcript(bool form_feed = false) : form_feed_(form_feed) {}

  // What the transcript gains from the screen as it stands now. `waiting`: the program waits
  // for a key, so the row of the cursor is written up to the cursor.
  std::string update(const Picture& p, bool waiting);
  // The program ends: the rest, the row of the cursor included.
  std::string finish(const Picture& p);
  // The program begins to wait for a key other than an entry's: a line that says so (the
  // prompt of the wait, if any, stands before it), after update() has brought the screen.
  std::string key_wait();
  static constexpr std::string_view kKeyWaitMark = "[tryck en tangent]";

  // What a speech service should say of what was written since the last call: whole rows, the
  // prompt of a wait, the rest of a row that an entry completed (the entry), the picture line.
  // `new_screen` tells that the screen was cleared since: what is still being said is stale.
  struct Speech {
    std::vector<std::string> say;
    bool new_screen = false;
  };
  Speech take_speech();

 private:
  void write(std::string& out, std::string_view cp437, bool line_end);
  void say(std::string_view cp437);
  void end_line(std::string& out);
  void close_open_row(std::string& out);

  const bool form_feed_;
  std::uint64_t clears_ = 0, scrolls_ = 0;
  bool written_ = false;        // anything at all so far
  bool separator_due_ = false;  // the screen was cleared after something was written
  bool line_ended_ = true;      // what is written ends with a line end
  int next_row_ = 0;            // first row (from 0) not yet written whole
  std::string open_;            // what is written of row next_row_ (code page 437, blanks kept)
  std::size_t said_upto_ = 0;   // how much of that row was said when it was first written
  std::string unsaid_;          // rows that go on in the next one, said with it (code page 437)
  bool picture_told_ = false;
  Speech speech_;
};

}  // namespace dim
