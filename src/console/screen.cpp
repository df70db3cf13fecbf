/*
 * Renders text and pixels into one raster of a byte per pixel and keeps a grid of character codes
 * beside it, both held in the shared state. Characters pass from the control-code table or the
 * plain console switch to the cell drawing, which works at the cursor and leaves moving it to its
 * callers. Line ends scroll rows 1 to 24 when the cursor is already at the bottom, while row 25 is
 * left alone. Each change to the raster raises a revision count, and cursor moves are copied into
 * the picture separately. The display must be opened by choosing the graphics mode before the
 * palette gives anything but black.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "console/font.h"
#include "machine/errors.h"

namespace dim {

// Bits 1, 2 and 4 of the index add 0xAA of blue, green and red, and bit 8 adds 0x55 to all three.
// Entry 6 is the exception: its green is 0x55, which makes brown instead of dark yellow.
const std::array<Rgb, 16> kStandardColours = {{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // bright white
}};

namespace {

constexpr int kCell = 8;
constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 stays
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kScreenWidth) * kCell;  // one text row
constexpr std::uint8_t kBlank = 0x20;
constexpr std::int16_t kPenHomeX = 320, kPenHomeY = 100;  // centre of the whole-screen viewport
constexpr std::uint8_t kStartColour = 15;

// For each glyph row byte, its eight pixels as a byte mask (0xFF where set), leftmost pixel
// first in memory: drawing a glyph row is then one load, one AND and one store.
struct RowMasks {
  std::array<std::uint64_t, 256> mask{};
  RowMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      std::array<std::uint8_t, kCell> bytes{};
      for (int x = 0; x < kCell; ++x)
        bytes[static_cast<std::size_t>(x)] = (bits & (0x80 >> x)) ? 0xFF : 0x00;
      // Copying the bytes, rather than building the integer with shifts, keeps the leftmost pixel
      // first whatever the byte order of the processor.
      std::memcpy(&mask[static_cast<std::size_t>(bits)], bytes.data(), kCell);
    }
  }
};
const RowMasks kRowMasks;

// Multiplying by a colour repeats it in all eight bytes: 0x0C gives 0x0C0C0C0C0C0C0C0C. The colour
// has to fit one byte, or it would carry into its neighbours.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// Row and column count from 1, so row 2, column 3 starts at pixel (16, 8). Nothing is checked
// here; callers reject positions outside the grid first.
std::uint8_t* cell_origin(Picture& p, int row, int col) {
  return &p.at((col - 1) * kCell, (row - 1) * kCell);
}

// Function key labels of the key label line; every one is empty in this program.
constexpr std::array<std::string_view, 10> kKeyLabels{};

}  // namespace

Screen::Screen(Machine& machine) : machine_(machine) {
  // The machine is handed the address of the picture inside this object, which is why the screen
  // can't be copied and the destructor detaches it.
  machine_.attach_picture(&state.picture);
  apply_palette();
}

Screen::~Screen() { machine_.detach_picture(&state.picture); }

// ---- Modes and colours --------------------------------------------------------------------------

void Screen::set_screen_mode(std::optional<int> mode) {
  if (!mode || *mode != kGraphicsMode) throw RuntimeError(err::kIllegalFunctionCall);
  // Choosing the mode again resets only the two colours; picture, palette and cursor stay as they
  // are.
  if (state.mode == kGraphicsMode) {
    state.foreground = kStartColour;
    state.draw_color = kStartColour;
    return;
  }
  // Opened before any state changes, so a failure leaves the screen in its earlier mode.
  if (!machine_.open_display()) throw RuntimeError(err::kIllegalFunctionCall);

  // Has to precede apply_palette, which shows every entry as black while the mode is still text.
  state.mode = kGraphicsMode;
  state.picture.pixels.fill(0);
  for (auto& row : state.picture.text) row.fill(kBlank);
  state.picture.continues.fill(false);
  refresh_key_label_line();
  for (std::size_t v = 0; v < state.palette.size(); ++v)
    state.palette[v] = static_cast<std::uint8_t>(v);
  apply_palette();
  state.foreground = kStartColour;
  state.draw_color = kStartColour;
  reset_pen_and_drawing();
  state.cursor_row = 1;
  state.cursor_col = 1;
  cleared();
}

void Screen::set_color(std::initializer_list<std::optional<int>> args) {
  const auto arg = [&](std::size_t i) -> std::optional<int> {
    // Arguments left off the end count the same as ones skipped in the middle.
    return i < args.size() ? *(args.begin() + i) : std::nullopt;
  };
  const auto in_range = [](int v) { return v >= 0 && v <= 15; };
  const std::optional<int> fg = arg(0), bg = arg(1);

  // Every argument is checked before anything is applied, so a failing call changes nothing.
  for (std::size_t i = 2; i < args.size(); ++i)
    if (arg(i)) throw RuntimeError(err::kIllegalFunctionCall);
  if (fg && !in_range(*fg)) throw RuntimeError(err::kIllegalFunctionCall);
  if (bg && !in_range(*bg)) throw RuntimeError(err::kIllegalFunctionCall);

  if (bg) {
    // The background is a remapping of pixel value 0. No pixel is rewritten, yet everything drawn
    // with 0 changes colour at once, hence the explicit changed().
    state.palette[0] = static_cast<std::uint8_t>(*bg);
    apply_palette();
    changed();
  }
  // draw_color keeps its value until the next clear_screen.
  if (fg) state.foreground = static_cast<std::uint8_t>(*fg);
}

void Screen::apply_palette() {
  for (std::size_t v = 0; v < state.palette.size(); ++v)
    state.picture.colours[v] =
        state.mode == kTextMode ? Rgb{} : kStandardColours[state.palette[v] & 0x0F];
}

void Screen::reset_pen_and_drawing() {
  state.pen_x = kPenHomeX;
  state.pen_y = kPenHomeY;
  state.draw = DrawState{};
}

void Screen::clear_screen() {
  state.picture.pixels.fill(0);
  for (auto& row : state.picture.text) row.fill(kBlank);
  state.picture.continues.fill(false);
  refresh_key_label_line();
  reset_pen_and_drawing();
  // The drawing colour catches up with the foreground here. The palette and the key label setting
  // survive a clear.
  state.draw_color = state.foreground;
  state.cursor_row = 1;
  state.cursor_col = 1;
  cleared();
}

void Screen::cleared() {
  ++state.picture.clears;
  state.picture.caption.clear();
  publish_cursor();
  changed();
}

void Screen::publish_cursor() {
  Picture& p = state.picture;
  // A cursor move alone does not raise the revision.
  if (p.cursor_row == state.cursor_row && p.cursor_col == state.cursor_col) return;
  p.cursor_row = state.cursor_row;
  p.cursor_col = state.cursor_col;
}

void Screen::describe_drawing(std::string_view utf8) {
  state.picture.caption.assign(utf8);
  changed();
}

// ---- Cells, line end and scrolling --------------------------------------------------------------

void Screen::draw_cell(std::uint8_t c, std::uint8_t colour) {
  const int row = state.cursor_row, col = state.cursor_col;
  // Column 81 means a full row and has no cell, so nothing is drawn there.
  if (row < 1 || row > kTextRows || col < 1 || col > kTextColumns) return;
  const Glyph& g = glyph(c);
  const std::uint64_t ink = kEveryByte * (colour & 0x0F);
  std::uint8_t* p = cell_origin(state.picture, row, col);
  for (int y = 0; y < kCell; ++y, p += kScreenWidth) {
    // Unset glyph bits become 0, so the whole cell is overwritten, background included.
    const std::uint64_t pixels = kRowMasks.mask[g[static_cast<std::size_t>(y)]] & ink;
    std::memcpy(p, &pixels, kCell);
  }
  state.picture.text[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = c;
  changed();
}

// Wrapping is put off until the next character: one written in column 80 leaves the cursor at 81,
// and the row does not end until another follows.
void Screen::put_glyph(std::uint8_t c, std::uint8_t colour) {
  if (state.cursor_col > kTextColumns) {  // the row is full: the character opens the next
    // The flag is set before line_end because that may scroll: a mark on row 24 then moves up to
    // row 23 along with its text.
    if (state.cursor_row >= 1 && state.cursor_row <= kScrollRows)
      state.picture.continues[static_cast<std::size_t>(state.cursor_row - 1)] = true;
    line_end();
  }
  draw_cell(c, colour);
  ++state.cursor_col;
}

void Screen::scroll() {
  auto& px = state.picture.pixels;
  // The ranges overlap, so this must be memmove. Raster, text and continuation flags all shift by
  // one row together, or they would stop describing the same rows.
  std::memmove(px.data(), px.data() + kRowBytes, kRowBytes * (kScrollRows - 1));
  std::memset(px.data() + kRowBytes * (kScrollRows - 1), 0, kRowBytes);
  auto& text = state.picture.text;
  std::move(text.begin() + 1, text.begin() + kScrollRows, text.begin());
  text[kScrollRows - 1].fill(kBlank);
  auto& continues = state.picture.continues;
  std::move(continues.begin() + 1, continues.begin() + kScrollRows, continues.begin());
  continues[kScrollRows - 1] = false;
  ++state.picture.scrolls;
  changed();
}

void Screen::line_end() {
  state.cursor_col = 1;
  line_feed();
}

void Screen::line_feed() {
  if (state.cursor_row < kScrollRows) {
    ++state.cursor_row;
    return;
  }
  state.cursor_row = kScrollRows;  // from row 25 output goes back into the scrolling rows
  scroll();
}

// Borrows the cursor to place the labels and restores it before returning, so the borrowed
// position is never published. It uses draw_cell, since put_glyph could wrap and scroll.
void Screen::refresh_key_label_line() {
  const std::uint8_t saved_row = state.cursor_row, saved_col = state.cursor_col;
  state.cursor_row = kTextRows;
  if (!state.key_label_line) {
    std::memset(state.picture.pixels.data() + kRowBytes * (kTextRows - 1), 0, kRowBytes);
    state.picture.text[kTextRows - 1].fill(kBlank);
    changed();
  } else {
    state.cursor_col = 1;
    for (std::size_t k = 1; k <= kKeyLabels.size(); ++k) {
      std::string field = std::to_string(k);
      // Every field is 8 columns wide: 1 + 6 + 1 for keys 1 to 9 and 2 + 5 + 1 for key 10. Ten of
      // them fill the 80 columns exactly.
      const std::size_t room = k < 10 ? 6 : 5;
      field += kKeyLabels[k - 1].substr(0, room);
      field.resize(std::to_string(k).size() + room, ' ');
      field += ' ';
      for (char ch : field) {
        draw_cell(static_cast<std::uint8_t>(ch), state.foreground);
        ++state.cursor_col;
      }
    }
  }
  state.cursor_row = saved_row;
  state.cursor_col = saved_col;
}

void Screen::switch_key_label_line() {
  state.key_label_line = !state.key_label_line;
  refresh_key_label_line();
}

// ---- Text output --------------------------------------------------------------------------------

namespace {

// put_char's control codes; every other code below 32 is drawn as a glyph.
struct ControlCode {
  std::uint8_t code;
  void (*op)(ScreenState& s, Screen& screen);
};

}  // namespace

void Screen::write_char(std::uint8_t c, bool copy_to_printer) {
  const bool copy = copy_to_printer && frame_ && frame_->printer_copy();
  // Either code is a complete line end, so sending CR and then LF moves down two rows. The printer
  // gets a CR LF pair for each.
  if (c == 13 || c == 10) {
    line_end();
    publish_cursor();
    if (copy) frame_->print("\r\n");
    return;
  }

  // The handlers are written inside this member function so that they may call the private members
  // of Screen.
  static constexpr ControlCode kControlCodes[] = {
      {7, [](ScreenState&, Screen& sc) { sc.beep(); }},
      {9,
       [](ScreenState& s, Screen& sc) {  // blanks to the next tab stop 9, 17, ... 81
         // At least one blank is written even at a tab stop: column 9 goes on to 17. From column
         // 73 it ends at 81 without wrapping.
         do sc.put_glyph(kBlank, s.foreground);
         while ((s.cursor_col - 1) % 8 != 0);
       }},
      {11, [](ScreenState& s, Screen&) { s.cursor_row = 1, s.cursor_col = 1; }},
      {12,
       [](ScreenState& s, Screen& sc) {
         // Unlike clear_screen, this leaves the pen, the drawing state and the drawing colour
         // alone.
         std::memset(s.picture.pixels.data(), 0, kRowBytes * kScrollRows);
         for (int r = 0; r < kScrollRows; ++r)
           s.picture.text[static_cast<std::size_t>(r)].fill(kBlank);
         sc.refresh_key_label_line();
         s.cursor_row = 1, s.cursor_col = 1;
         sc.cleared();
       }},
      {28,
       [](ScreenState& s, Screen&) {  // right; wraps to the next row except on rows 24 and 25
         if (s.cursor_col < kTextColumns) ++s.cursor_col;
         else if (s.cursor_row < kScrollRows) ++s.cursor_row, s.cursor_col = 1;
       }},
      {29,
       [](ScreenState& s, Screen&) {  // left; wraps to the row above except on rows 1 and 25
         if (s.cursor_col > 1) --s.cursor_col;
         else if (s.cursor_row > 1 && s.cursor_row < kTextRows)
           --s.cursor_row, s.cursor_col = kTextColumns;
       }},
      {30,
       [](ScreenState& s, Screen&) {
         if (s.cursor_row > 1 && s.cursor_row < kTextRows) --s.cursor_row;
       }},
      {31,
       [](ScreenState& s, Screen&) {
         // Stops at row 24 and never scrolls, unlike a line feed.
         if (s.cursor_row < kScrollRows) ++s.cursor_row;
       }},
  };

  const auto* control = std::find_if(std::begin(kControlCodes), std::end(kControlCodes),
                                     [c](const ControlCode& cc) { return cc.code == c; });
  if (control != std::end(kControlCodes)) control->op(state, *this);
  else put_glyph(c, state.foreground);
  publish_cursor();

  if (copy) {
    const char byte = static_cast<char>(c);
    frame_->print(std::string_view(&byte, 1));
  }
}

void Screen::print_line(std::string_view cp437) {
  // Columns left in the row: 10 at column 71, 0 at column 81. A text that doesn't fit starts on a
  // fresh row, unless the cursor is already in column 1; there a longer text simply wraps.
  const std::size_t room = static_cast<std::size_t>(kTextColumns + 1 - state.cursor_col);
  if (state.cursor_col > 1 && cp437.size() > room) put_char(13);
  for (char ch : cp437) put_char(static_cast<std::uint8_t>(ch));
  put_char(13);
}

void Screen::move_cursor(int row, int column) {
  // Kept inside the grid so that no later output can write outside the raster.
  state.cursor_row = static_cast<std::uint8_t>(std::clamp(row, 1, kTextRows));
  // Column 81 is allowed, so the next character opens a new row.
  state.cursor_col = static_cast<std::uint8_t>(std::clamp(column, 1, kTextColumns + 1));
  publish_cursor();
}

// Drawing the same glyph twice with the same foreground and cursor restores the pixels. The text
// grid and the cursor are not touched.
void Screen::xor_glyph(std::uint8_t c) {
  const int row = state.cursor_row, col = state.cursor_col;
  // The pending-wrap column 81 has no cell.
  if (row < 1 || row > kTextRows || col < 1 || col > kTextColumns) return;
  const Glyph& g = glyph(c);
  const std::uint64_t ink = kEveryByte * (state.foreground & 0x0F);
  std::uint8_t* p = cell_origin(state.picture, row, col);
  for (int y = 0; y < kCell; ++y, p += kScreenWidth) {
    std::uint64_t pixels;
    std::memcpy(&pixels, p, kCell);
    pixels ^= kRowMasks.mask[g[static_cast<std::size_t>(y)]] & ink;
    std::memcpy(p, &pixels, kCell);
  }
  changed();
}

void Screen::beep() {
  // An empty std::function throws when called, so it is tested first.
  if (music_playing_ && music_playing_()) {
    Waiting w(machine_, WaitFor::Music);
    while (music_playing_()) w.sleep();
  }
  machine_.bell();
}

// ---- Plain console output -----------------------------------------------------------------------

void Screen::console_char(std::uint8_t c) {
  // Here CR only returns to column 1 and LF only moves down, so the pair makes one line end. The
  // bell rings without waiting for music, and other control codes are drawn as glyphs.
  machine_.console_write(c);
  switch (c) {
    case 13: state.cursor_col = 1; break;
    case 10: line_feed(); break;
    case 7: machine_.bell(); break;
    default: put_glyph(c, kConsoleColour); break;
  }
  publish_cursor();
}

void Screen::console_text(std::string_view cp437) {
  for (char ch : cp437) console_char(static_cast<std::uint8_t>(ch));
}

// ---- Pixels -------------------------------------------------------------------------------------

void Screen::set_pixel(int x, int y, std::uint8_t colour) {
  // Points outside the raster are dropped silently, so drawings may run over the edge.
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  state.picture.at(x, y) = colour & 0x0F;
  changed();
}

}  // namespace dim
