#include "platform/transcript/transcript.h"

#include "machine/cp437.h"
#include "platform/transcript/text_cells.h"

namespace dim {

namespace {

constexpr int kScrollRows = 24;

std::string_view row_text(const Picture& p, int row) {
  const auto& r = p.text[static_cast<std::size_t>(row)];
  return {reinterpret_cast<const char*>(r.data()), r.size()};
}

std::string_view trimmed(std::string_view s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

}  // namespace

void Transcript::write(std::string& out, std::string_view cp437, bool line_end) {
  if (separator_due_) {
    out += form_feed_ ? "\f\n" : "\n";
    separator_due_ = false;
  }
  out += utf8_from_cp437(cp437);
  if (line_end) out += '\n';
  if (line_end || !cp437.empty()) line_ended_ = line_end;
  written_ = true;
}

void Transcript::say(std::string_view cp437) {
  if (!unsaid_.empty()) {
    // The rows before it that the screen broke from this one: said with it, as one line.
    std::string line = std::move(unsaid_);
    unsaid_.clear();
    say(line.append(cp437));
    return;
  }
  const auto t = trimmed(cp437);
  if (t.find_first_not_of(' ') != std::string_view::npos)
    speech_.say.push_back(utf8_from_cp437(t.substr(t.find_first_not_of(' '))));
}

void Transcript::end_line(std::string& out) {
  if (!line_ended_) out += '\n';
  line_ended_ = true;
  if (!unsaid_.empty()) say("");
}

void Transcript::close_open_row(std::string& out) {
  end_line(out);
  open_.clear();
}

std::string Transcript::update(const Picture& p, bool waiting) {
  std::string out;
  if (p.clears != clears_) {
    // A new screen: what was left open of the old one ends, and a blank line comes before the
    // new one's first row.
    close_open_row(out);
    clears_ = p.clears;
    scrolls_ = p.scrolls;
    next_row_ = 0;
    picture_told_ = false;
    if (written_) separator_due_ = true;
    speech_.new_screen = true;
    speech_.say.clear();
  }
  if (p.scrolls != scrolls_) {
    next_row_ -= static_cast<int>(p.scrolls - scrolls_);
    scrolls_ = p.scrolls;
    if (next_row_ < 0) {  // the row left open went over the top: it has ended
      close_open_row(out);
      next_row_ = 0;
    }
  }

  // The rows the cursor has left are complete.
  const int cursor_row = p.cursor_row - 1;
  const int complete = std::min(cursor_row, kScrollRows);
  for (; next_row_ < complete; ++next_row_) {
    const std::string_view row = row_text(p, next_row_);
    if (!open_.empty() && row.substr(0, open_.size()) != open_) {
      // Changed where it was already written (an edited entry): the row again, whole.
      close_open_row(out);
    }
    // A row the screen broke goes on in the next one: no line end, and nothing trimmed (its
    // last column may hold the blank between two words).
    const bool goes_on =
        p.continues[static_cast<std::size_t>(next_row_)] && next_row_ + 1 < kScrollRows;
    const std::string_view whole = goes_on ? row : trimmed(row);
    write(out, whole.substr(std::min(open_.size(), whole.size())), !goes_on);
    // A row said when its prompt was written is said on from there: the entry, spoken back.
    const std::string_view said =
        open_.empty() ? whole : whole.substr(std::min(said_upto_, whole.size()));
    if (goes_on) unsaid_.append(said);
    else say(said);
    open_.clear();
  }

  if (!picture_told_ && has_drawing(p)) {
    close_open_row(out);
    write(out, p.caption.empty() ? "[en bild]" : "[en bild: " + cp437_from_utf8(p.caption) + "]",
          true);
    speech_.say.push_back(p.caption.empty() ? "en bild" : "en bild: " + p.caption);
    picture_told_ = true;
  }

  // Waiting for a key: the row of the cursor up to the cursor, as far as it grew.
  if (waiting && cursor_row == next_row_ && cursor_row < kScrollRows) {
    const std::size_t upto = std::min<std::size_t>(p.cursor_col - 1u, kTextColumns);
    const std::string_view part = row_text(p, cursor_row).substr(0, upto);
    if (part.size() > open_.size() && part.substr(0, open_.size()) == open_) {
      const bool fresh = open_.empty();
      write(out, part.substr(open_.size()), false);
      if (fresh) {
        say(part);
        said_upto_ = part.size();
      }
      open_.assign(part);
    }
  }
  return out;
}

std::string Transcript::finish(const Picture& p) {
  std::string out = update(p, false);
  const int cursor_row = p.cursor_row - 1;
  if (cursor_row == next_row_ && cursor_row < kScrollRows) {
    const std::string_view whole = row_text(p, cursor_row);
    if (!open_.empty() && whole.substr(0, open_.size()) != open_) close_open_row(out);
    const std::string_view row = trimmed(whole);
    if (row.size() > open_.size()) {
      write(out, row.substr(open_.size()), false);
      say(row.substr(open_.empty() ? 0 : std::min(said_upto_, row.size())));
      open_.assign(row);
    }
  }
  close_open_row(out);
  return out;
}

std::string Transcript::key_wait() {
  // The row of the cursor, if anything of it stands there, stays open: what it gains later
  // follows on the line after the mark.
  std::string out;
  end_line(out);
  write(out, cp437_from_utf8(kKeyWaitMark), true);
  speech_.say.emplace_back(kKeyWaitMark.substr(1, kKeyWaitMark.size() - 2));
  return out;
}

Transcript::Speech Transcript::take_speech() {
  Speech s = std::move(speech_);
  speech_ = {};
  return s;
}

}  // namespace dim
