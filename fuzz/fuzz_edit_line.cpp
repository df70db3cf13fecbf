// Fuzzes the line editor with streams of keys: every key of the editing table with each
// modifier, characters of both halves of code page 437, bursts typed ahead (past the 16 keys the
// buffer holds), the 255-character limit, wrapping and scrolling from any start cell.
//
// Input: one byte for the start column (and the printer copy), one for the start row, then keys.
// A byte below 0xF0 is one key, typed when the editor waits; 0xF0 + n types the next 3n + 3 keys
// ahead at once. Each Enter ends an entry and the next one starts on a fresh screen.
//
// After every entry, the screen must show exactly what the editor holds: the entry's characters
// in its cells (moved up by the rows it scrolled), blanks after it, no cursor left behind, and
// the raster must be the glyphs of the text grid, pixel for pixel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/input.h"
#include "console/screen.h"
#include "machine/errors.h"
#include "support/test_frame.h"
#include "support/test_machine.h"

namespace {

using dim::Key;
using dim::KeyStroke;
using dim::Modifiers;

// Keys typed in groups: a group is pressed at once as a key wait begins.
class GroupMachine : public dim::test::TestMachine {
 public:
  std::deque<std::vector<KeyStroke>> groups;

  void wait_begin(dim::WaitFor what) override {
    TestMachine::wait_begin(what);
    press_group();
  }
  void sleep(std::optional<std::uint64_t> deadline) override {
    if (groups.empty()) TestMachine::sleep(deadline);  // nothing more to type: MachineStop
    press_group();
  }

 private:
  void press_group() {
    if (groups.empty()) return;
    for (const KeyStroke& k : groups.front()) press(k);
    groups.pop_front();
  }
};

// clang-format off
const std::vector<KeyStroke>& key_table() {
  static const std::vector<KeyStroke> table = [] {
    std::vector<KeyStroke> t;
    // Characters, both halves of code page 437 and the digits, signs and letters of numbers.
    const std::string_view ascii = "0159.-+eEd&Hhaz Q!#%,\\";
    for (const char c : ascii)
      t.push_back(dim::make_stroke(Key::Char, static_cast<std::uint8_t>(c), {}));
    for (const int c : {0x7F, 0x80, 0x82, 0x86, 0x94, 0x99, 0xB3, 0xDB, 0xE1, 0xFE, 0xFF})
      t.push_back(dim::make_stroke(Key::Char, static_cast<std::uint8_t>(c), {}));
    // Ctrl with every letter (codes 1 to 26, the editor's control codes among them), Alt with
    // letters and digits, Ctrl+2.
    for (char c = 'a'; c <= 'z'; ++c) {
      t.push_back(dim::make_stroke(Key::Char, static_cast<std::uint8_t>(c), {.ctrl = true}));
      t.push_back(dim::make_stroke(Key::Char, static_cast<std::uint8_t>(c), {.alt = true}));
    }
    for (const char c : std::string_view("05-=2")) {
      t.push_back(dim::make_stroke(Key::Char, static_cast<std::uint8_t>(c), {.alt = true}));
      t.push_back(dim::make_stroke(Key::Char, static_cast<std::uint8_t>(c), {.ctrl = true}));
    }
    // Every named key, alone and with each modifier.
    for (auto k = static_cast<int>(Key::Enter); k <= static_cast<int>(Key::PrintScreen); ++k) {
      for (const Modifiers m :
           {Modifiers{}, Modifiers{.shift = true}, Modifiers{.ctrl = true}, Modifiers{.alt = true}})
        t.push_back(dim::make_stroke(static_cast<Key>(k), 0, m));
    }
    return t;
  }();
  return table;
}
// clang-format on

// Codes that text output acts on instead of drawing a glyph.
bool is_control_code(std::uint8_t c) {
  return c == 7 || c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || (c >= 28 && c <= 31);
}

// The raster that the text grid stands for: each cell's glyph in the foreground colour.
bool raster_matches_text(const dim::Screen& screen, dim::test::TestMachine& spare) {
  dim::Screen drawn(spare);
  drawn.set_screen_mode(8);
  for (int r = 1; r <= dim::kTextRows; ++r)
    for (int c = 1; c <= dim::kTextColumns; ++c) {
      const std::uint8_t ch =
          screen.state.picture
              .text[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      if (ch == ' ') continue;
      if (is_control_code(ch)) return false;  // never shown by the editor as a glyph
      drawn.move_cursor(r, c);
      drawn.echo_char(ch);
    }
  return drawn.state.picture.pixels == screen.state.picture.pixels;
}

constexpr int kMarkerRows = 6;  // rows 1 to 6 carry a marker, so that scrolls can be counted

std::uint8_t cell(const dim::Screen& s, int index) {
  return s.state.picture.text[static_cast<std::size_t>(index / dim::kTextColumns)]
                             [static_cast<std::size_t>(index % dim::kTextColumns)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return -1;
  const bool copy = (data[0] & 0x80) != 0;
  const int start_col = 1 + (data[0] & 0x7F) % (dim::kTextColumns + 1);  // 81: the row is full
  const int start_row = kMarkerRows + 1 + data[1] % (dim::kTextRows - 1 - kMarkerRows);
  const auto& table = key_table();

  GroupMachine machine;
  for (std::size_t i = 2; i < size;) {
    const std::uint8_t b = data[i++];
    std::vector<KeyStroke> group;
    if (b < 0xF0) {
      group.push_back(table[b % table.size()]);
    } else {
      for (std::size_t n = 3 * static_cast<std::size_t>(b - 0xF0) + 3; n > 0 && i < size; --n)
        group.push_back(table[data[i++] % table.size()]);
    }
    machine.groups.push_back(std::move(group));
  }
  machine.groups.push_back({dim::make_stroke(Key::Enter, 0, {})});

  dim::Screen screen(machine);
  dim::test::TestFrame frame(machine);
  screen.set_frame(&frame);
  screen.set_screen_mode(8);
  dim::Input input(screen, machine, frame);
  dim::test::TestMachine spare;

  for (int entry = 0; !machine.groups.empty(); ++entry) {
    screen.clear_screen();
    for (int r = 1; r <= kMarkerRows; ++r) {
      screen.move_cursor(r, 1);
      screen.echo_char('M');
      screen.echo_char(static_cast<std::uint8_t>('0' + r));
    }
    screen.move_cursor(start_row, start_col);
    frame.copy = copy;
    machine.printed.clear();

    dim::Cp437Text text;
    bool ended = false;
    try {
      text = input.edit_line();
    } catch (const dim::ProgramEnd&) {  // Ctrl+C
      ended = true;
    } catch (const dim::MachineStop&) {  // only keys that do not reach the editor were left
      ended = true;
    }

    if (text.size() > dim::Input::kMaxEntry) std::abort();
    if (screen.state.cursor_row < 1 || screen.state.cursor_row > dim::kTextRows ||
        screen.state.cursor_col < 1 || screen.state.cursor_col > dim::kTextColumns + 1)
      std::abort();
    if (!raster_matches_text(screen, spare)) std::abort();

    // The markers moved up by the rows the entry scrolled, and stand nowhere else.
    int scrolls = -1;
    for (int r = 1; r <= kMarkerRows; ++r)
      if (cell(screen, (r - 1) * dim::kTextColumns) == 'M' &&
          cell(screen, (r - 1) * dim::kTextColumns + 1) == '0' + kMarkerRows)
        scrolls = kMarkerRows - r;
    if (scrolls < 0) std::abort();
    if (ended) continue;

    // The entry, then blanks to the end of the scrolling rows.
    const int first =
        (start_row - 1) * dim::kTextColumns + (start_col - 1) - scrolls * dim::kTextColumns;
    if (first < 0) std::abort();
    const int last_cell = (dim::kTextRows - 1) * dim::kTextColumns;
    for (int i = first; i < last_cell; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - first);
      const std::uint8_t want = k < text.size() ? static_cast<std::uint8_t>(text[k]) : ' ';
      if (cell(screen, i) != want) std::abort();
    }
    // Between the markers and the entry nothing was written.
    for (int i = (kMarkerRows - scrolls) * dim::kTextColumns; i < first; ++i)
      if (cell(screen, i) != ' ') std::abort();

    // Paper gets the rest of the entry from the cursor and then the whole entry, at Enter only.
    if (copy) {
      const std::string& p = machine.printed;
      if (p.size() < text.size() || p.size() > 2 * text.size()) std::abort();
      if (p.compare(p.size() - text.size(), text.size(), text) != 0) std::abort();
    } else if (!machine.printed.empty()) {
      std::abort();
    }
  }
  return 0;
}
