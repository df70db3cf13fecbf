// The number prompt, its line editor and pauses.
#include "console/input.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/parse_number.h"
#include "machine/clocks.h"
#include "machine/errors.h"
#include "machine/messages.h"

namespace dim {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kLineEnd = 13;
constexpr std::uint8_t kOverwriteCursor = 0xDB;  // full block
constexpr std::uint8_t kInsertCursor = 0xDC;     // lower half block
constexpr int kTabWidth = 8;

// ---- The key table ------------------------------------------------------------------------------

enum class Action : std::uint8_t {
  Character,
  Accept,
  Backspace,
  Delete,
  Clear,
  DeleteToEnd,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  SwitchInsert,
  Tab,
  Nothing,  // code 10: nothing, but insert mode goes off
  Ignore,   // F1 to F12 alone: nothing at all
  SwitchLabelLine,
  Break,
  Beep,
};

// Whether insert mode goes off before the action: the keys that move or end the entry do it,
// the ones that change the text in place keep it.
bool ends_insert_mode(Action a) {
  switch (a) {
    case Action::Accept:
    case Action::Clear:
    case Action::DeleteToEnd:
    case Action::Left:
    case Action::Right:
    case Action::Home:
    case Action::End:
    case Action::WordLeft:
    case Action::WordRight:
    case Action::Nothing:
    case Action::Break: return true;
    default: return false;
  }
}

struct KeyEvent {
  enum class Kind : std::uint8_t { Character, Editing, Function, Unusable };
  Kind kind;
  Action action;
  std::uint8_t character = 0;
};

// Character codes 1 to 31 that select an editing function; the other codes below 32 are
// ordinary characters.
struct ControlKey {
  std::uint8_t code;
  Action action;
};
// clang-format off
constexpr ControlKey kControlKeys[] = {
    {2, Action::WordLeft},   {3, Action::Break},        {5, Action::DeleteToEnd},
    {6, Action::WordRight},  {7, Action::Beep},         {8, Action::Backspace},
    {9, Action::Tab},        {10, Action::Nothing},     {11, Action::Home},
    {12, Action::Beep},      {13, Action::Accept},      {14, Action::End},
    {18, Action::SwitchInsert}, {20, Action::SwitchLabelLine}, {21, Action::Clear},
    {27, Action::Clear},     {28, Action::Right},       {29, Action::Left},
    {30, Action::Beep},      {31, Action::Beep},
};
// clang-format on

// Which modifier a key with no character code is held with. Alt wins over Ctrl, Ctrl over Shift,
// as the PC's keyboard services report them.
enum class Chord : std::uint8_t { Plain, Shift, Ctrl, Alt };

Chord chord_of(const Modifiers& m) {
  if (m.alt) return Chord::Alt;
  if (m.ctrl) return Chord::Ctrl;
  if (m.shift) return Chord::Shift;
  return Chord::Plain;
}

// Keys that give no character code (code 0), by identity and modifier.
struct ExtendedKey {
  Key key;
  Chord chord;
  KeyEvent::Kind kind;
  Action action;
};
using K = KeyEvent::Kind;
// clang-format off
constexpr ExtendedKey kExtendedKeys[] = {
    {Key::Del, Chord::Plain, K::Editing, Action::Delete},
    {Key::Ins, Chord::Plain, K::Editing, Action::SwitchInsert},
    {Key::Home, Chord::Plain, K::Editing, Action::Home},
    {Key::End, Chord::Plain, K::Editing, Action::End},
    {Key::Left, Chord::Plain, K::Editing, Action::Left},
    {Key::Right, Chord::Plain, K::Editing, Action::Right},
    {Key::Left, Chord::Ctrl, K::Editing, Action::WordLeft},
    {Key::Right, Chord::Ctrl, K::Editing, Action::WordRight},
    {Key::End, Chord::Ctrl, K::Editing, Action::DeleteToEnd},
    {Key::Up, Chord::Plain, K::Editing, Action::Beep},
    {Key::Down, Chord::Plain, K::Editing, Action::Beep},
    {Key::Home, Chord::Ctrl, K::Editing, Action::Beep},
    {Key::PgDn, Chord::Ctrl, K::Editing, Action::Beep},
    {Key::PgUp, Chord::Plain, K::Unusable, Action::Beep},
    {Key::PgDn, Chord::Plain, K::Unusable, Action::Beep},
    {Key::PgUp, Chord::Ctrl, K::Unusable, Action::Beep},
    {Key::Tab, Chord::Shift, K::Unusable, Action::Beep},
    {Key::PrintScreen, Chord::Ctrl, K::Unusable, Action::Beep},
};
// clang-format on

bool is_cursor_key(Key k) {
  switch (k) {
    case Key::Del:
    case Key::Ins:
    case Key::Home:
    case Key::End:
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down:
    case Key::PgUp:
    case Key::PgDn: return true;
    default: return false;
  }
}

bool is_function_key(Key k) { return k >= Key::F1 && k <= Key::F12; }

// nullopt: a key the editor does not know, dropped.
std::optional<KeyEvent> classify(const KeyStroke& k) {
  if (k.code >= 32) return KeyEvent{K::Character, Action::Character, k.code};
  if (k.code != 0) {
    for (const ControlKey& c : kControlKeys)
      if (c.code == k.code) return KeyEvent{K::Editing, c.action};
    return KeyEvent{K::Character, Action::Character, k.code};
  }

  Chord chord = chord_of(k.mods);
  if (is_function_key(k.key)) {
    if (chord == Chord::Plain) return KeyEvent{K::Function, Action::Ignore};
    return KeyEvent{k.key >= Key::F11 ? K::Function : K::Unusable, Action::Beep};
  }
  if (k.key == Key::Char) {
    const std::uint8_t b = k.base;
    if (chord == Chord::Alt && b >= 'a' && b <= 'z') return KeyEvent{K::Function, Action::Beep};
    if (chord == Chord::Alt && ((b >= '0' && b <= '9') || b == '-' || b == '='))
      return KeyEvent{K::Unusable, Action::Beep};
    if (chord == Chord::Ctrl && b == '2') return KeyEvent{K::Unusable, Action::Beep};
    return std::nullopt;
  }
  // Shift does not change what the grey cursor keys send.
  if (chord == Chord::Shift && is_cursor_key(k.key)) chord = Chord::Plain;
  for (const ExtendedKey& e : kExtendedKeys)
    if (e.key == k.key && e.chord == chord) return KeyEvent{e.kind, e.action};
  return std::nullopt;
}

bool is_word_character(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// ---- The line editor ----------------------------------------------------------------------------

struct EntryLine {
  Cp437Text text;
  std::size_t position = 0;
  bool insert_mode = false;
  Cp437Text group;  // characters received but not yet in text
};

class LineEditor {
 public:
  LineEditor(Screen& screen, Machine& machine, FrameServices& frame)
      : screen_(screen), s_(screen.state), machine_(machine), frame_(frame) {}

  Cp437Text run() {
    settle();
    for (;;) {
      if (!machine_.key_waiting()) put_group();
      const KeyStroke stroke = next_key();
      const std::optional<KeyEvent> event = classify(stroke);
      if (!event) continue;
      if (event->kind == K::Character) {
        if (line_.group.size() == Input::kGroupSize) put_group();
        line_.group.push_back(static_cast<char>(event->character));
        continue;
      }
      put_group();
      if (ends_insert_mode(event->action)) line_.insert_mode = false;
      if (event->action == Action::Accept) return accept();
      act(event->action);
    }
  }

 private:
  // ---- Keys

  KeyStroke next_key() {
    show_cursor();
    if (!machine_.key_waiting()) {
      Waiting w(machine_, WaitFor::Entry);
      for (;;) {
        frame_.poll_events();
        if (machine_.key_waiting()) break;
        w.sleep();
      }
    }
    const KeyStroke k = *machine_.read_key();
    show_cursor();  // the same exclusive or takes it away again
    return k;
  }

  void show_cursor() { screen_.xor_glyph(line_.insert_mode ? kInsertCursor : kOverwriteCursor); }

  void act(Action a) {
    Cp437Text& text = line_.text;
    std::size_t& p = line_.position;
    switch (a) {
      case Action::Backspace:
        if (p > 0) {
          text.erase(p - 1, 1);
          changed(p - 1, text.size() + 1, p - 1);
        } else if (!text.empty()) {
          text.erase(0, 1);
          changed(0, text.size() + 1, 0);
        }
        break;
      case Action::Delete:
        if (p < text.size()) {
          text.erase(p, 1);
          changed(p, text.size() + 1, p);
        }
        break;
      case Action::Clear: {
        const std::size_t old_length = text.size();
        text.clear();
        changed(0, old_length, 0);
        break;
      }
      case Action::DeleteToEnd: {
        const std::size_t old_length = text.size();
        text.resize(p);
        changed(p, old_length, p);
        break;
      }
      case Action::Left:
        if (p > 0) move_to(p - 1);
        break;
      case Action::Right:
        if (p < text.size()) move_to(p + 1);
        else put(Cp437Text(1, static_cast<char>(kBlank)));
        break;
      case Action::Home: move_to(0); break;
      case Action::End: move_to(text.size()); break;
      case Action::WordLeft: move_to(word_left()); break;
      case Action::WordRight: move_to(word_right()); break;
      case Action::SwitchInsert: line_.insert_mode = !line_.insert_mode; break;
      case Action::Tab:
        put(Cp437Text(static_cast<std::size_t>(kTabWidth) - p % kTabWidth,
                      static_cast<char>(kBlank)));
        break;
      case Action::SwitchLabelLine: screen_.switch_key_label_line(); break;
      case Action::Break:
        rewrite_to_end();
        frame_.break_ending();  // does not return
        break;
      case Action::Beep: screen_.beep(); break;
      case Action::Nothing:
      case Action::Ignore:
      case Action::Character:
      case Action::Accept: break;
    }
  }

  Cp437Text accept() {
    const std::uint8_t row = s_.cursor_row, col = s_.cursor_col;
    rewrite_to_end();
    screen_.move_cursor(row, col);
    // The line end that follows on paper is the prompt's own, written as text output.
    if (frame_.printer_copy()) {
      frame_.print(std::string_view(line_.text).substr(line_.position));
      frame_.print(line_.text);
    }
    return line_.text;
  }

  std::size_t word_left() const {
    const Cp437Text& t = line_.text;
    std::size_t p = line_.position;
    while (p > 0 && !is_word_character(static_cast<std::uint8_t>(t[p - 1]))) --p;
    while (p > 0 && is_word_character(static_cast<std::uint8_t>(t[p - 1]))) --p;
    return p;
  }

  std::size_t word_right() const {
    const Cp437Text& t = line_.text;
    std::size_t p = line_.position;
    while (p < t.size() && is_word_character(static_cast<std::uint8_t>(t[p]))) ++p;
    while (p < t.size() && !is_word_character(static_cast<std::uint8_t>(t[p]))) ++p;
    return p;
  }

  // ---- Changing the text

  void put_group() {
    if (line_.group.empty()) return;
    put(line_.group);
    line_.group.clear();
  }

  // n characters at the position; all of them are dropped with one bell when they do not fit.
  void put(const Cp437Text& chars) {
    Cp437Text& text = line_.text;
    const std::size_t p = line_.position, n = chars.size(), old_length = text.size();
    const std::size_t new_length = line_.insert_mode ? old_length + n : std::max(old_length, p + n);
    if (new_length > Input::kMaxEntry) {
      screen_.beep();
      return;
    }
    if (line_.insert_mode) text.insert(p, chars);
    else text.replace(p, n, chars);
    changed(p, old_length, p + n);
  }

  // ---- The screen. The screen cursor always stands on the cell of `at_`, an index into the
  // entry; cells follow one another 80 to a row.

  std::uint8_t shown_at(std::size_t i) const {
    return i < line_.text.size() ? static_cast<std::uint8_t>(line_.text[i]) : kBlank;
  }

  // Redraw after a change: from the first changed index to the end of the longer of the old and
  // the new entry (blanks where the entry lost characters), then back to the new position.
  void changed(std::size_t first, std::size_t old_length, std::size_t new_position) {
    step_back_to(first);
    const std::size_t end = std::max(old_length, line_.text.size());
    while (at_ < end) step_right();
    line_.position = new_position;
    move_to(new_position);
  }

  // Cell by cell: back by moving the cursor, forward by writing the character stepped over.
  void move_to(std::size_t p) {
    step_back_to(p);
    while (at_ < p) step_right();
    line_.position = p;
  }

  void step_back_to(std::size_t p) {
    if (p >= at_) return;
    const int cell = std::max(
        0, (s_.cursor_row - 1) * kTextColumns + (s_.cursor_col - 1) - static_cast<int>(at_ - p));
    screen_.move_cursor(cell / kTextColumns + 1, cell % kTextColumns + 1);
    at_ = p;
  }

  void step_right() {
    screen_.echo_char(shown_at(at_));
    ++at_;
    settle();
  }

  // The cursor never rests in the pending-wrap column: once column 80 fills, the next row starts
  // (scrolling on row 24) and the character under the cursor is shown there.
  void settle() {
    if (s_.cursor_col <= kTextColumns) return;
    screen_.echo_char(shown_at(at_));
    screen_.move_cursor(s_.cursor_row, 1);
  }

  // Writes the entry from the cursor to its end, leaving the screen cursor after it.
  void rewrite_to_end() {
    for (std::size_t i = line_.position; i < line_.text.size(); ++i)
      screen_.echo_char(static_cast<std::uint8_t>(line_.text[i]));
  }

  Screen& screen_;
  ScreenState& s_;
  Machine& machine_;
  FrameServices& frame_;
  EntryLine line_;
  std::size_t at_ = 0;
};

}  // namespace

Input::Input(Screen& screen, Machine& machine, FrameServices& frame)
    : screen_(screen), machine_(machine), frame_(frame) {}

Cp437Text Input::edit_line() { return LineEditor(screen_, machine_, frame_).run(); }

float Input::ask_number(std::string_view prompt, bool question_mark) {
  const auto write = [this](std::string_view text) {
    for (char c : text) screen_.put_char(static_cast<std::uint8_t>(c));
  };
  for (;;) {
    write(prompt);
    if (question_mark) write("? ");
    const Cp437Text entry = edit_line();
    // The line end is text output like any other: with the printer copy on, it ends the entry
    // on paper too, once, as on the screen.
    screen_.put_char(kLineEnd);

    const ParsedNumber n = parse_number(entry);
    std::string_view message;
    switch (n.outcome) {
      case ParsedNumber::Outcome::Value: machine_.trace_entry(entry, n.value, {}); return n.value;
      case ParsedNumber::Outcome::RedoFromStart: break;
      case ParsedNumber::Outcome::Overflow: message = message_text(err::kOverflow); break;
      case ParsedNumber::Outcome::TypeMismatch: message = message_text(err::kTypeMismatch); break;
    }
    const std::string_view redo = message_text(err::kRedoFromStart);
    machine_.trace_entry(entry, std::nullopt, message.empty() ? redo : message);
    if (!message.empty()) {
      screen_.put_char(kLineEnd);
      write(message);
    }
    screen_.put_char(kLineEnd);
    write(redo);
    screen_.put_char(kLineEnd);
  }
}

void Input::pause(std::int32_t seconds) {
  std::optional<std::uint64_t> deadline;
  if (seconds >= 1 && seconds <= 131071) {
    // 18.2 ticks a second: 18 for each second and one more for each five, rounded to nearest.
    const auto s = static_cast<std::uint64_t>(seconds);
    deadline = machine_.pause_clock() + 18 * s + (s + 2) / 5;
  }
  const std::uint64_t presses = machine_.key_presses();
  Waiting w(machine_, WaitFor::Pause);
  while (machine_.key_presses() == presses && !(deadline && machine_.pause_clock() >= *deadline))
    w.sleep(deadline);
}

}  // namespace dim
