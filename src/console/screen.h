// The screen of screen mode 8: a 640x200 raster of sixteen colours with an 80x25 grid of 8x8
// text cells, text output with wrapping and scrolling, the key label line and the bell.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "machine/frame_services.h"
#include "machine/machine.h"

namespace dim {

// The sixteen standard colours (RGBI).
extern const std::array<Rgb, 16> kStandardColours;

// State of the drawing strings, reset with the screen (see notation/draw.h).
struct DrawState {
  std::uint8_t scale = 0;  // 0: moves are not scaled
  bool rotated = false;    // rotation factors set by A or TA
  float c = 1.0f, p = 0.0f, q = 0.0f;
  bool blind_next = false;
  bool keep_pen_next = false;
  std::uint8_t frac_x = 128, frac_y = 128;
};

// The screen modes: the text screen the program starts from, and the 640x200 graphics mode.
inline constexpr std::uint8_t kTextMode = 0;
inline constexpr std::uint8_t kGraphicsMode = 8;

struct ScreenState {
  std::uint8_t mode = kTextMode;
  Picture picture;  // the raster, the colours it shows and the shadow text grid
  std::array<std::uint8_t, 16> palette{};  // entry v shows standard colour palette[v]
  std::uint8_t foreground = 15;
  std::uint8_t draw_color = 15;
  std::uint8_t cursor_row = 1;  // 1 to 25
  std::uint8_t cursor_col = 1;  // 1 to 81; 81: the row is full
  std::int16_t pen_x = 320, pen_y = 100;
  bool key_label_line = false;
  DrawState draw;
};

class Screen {
 public:
  // The colour of the frame's plain console output.
  static constexpr std::uint8_t kConsoleColour = 7;

  explicit Screen(Machine& machine);
  // The machine can outlive the screen (it closes its display as it goes): it must not keep
  // the picture that goes with it.
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  ScreenState state;

  // Wiring: the frame (printer copy) and the player (`beep` waits while music plays).
  void set_frame(FrameServices* f) { frame_ = f; }
  void set_music_playing(std::function<bool()> f) { music_playing_ = std::move(f); }

  void set_screen_mode(std::optional<int> mode);
  // Up to three optional arguments as the program writes them: set_color({}) is COLOR with
  // none, set_color({1}) the foreground alone, set_color({std::nullopt, 2}) the background.
  void set_color(std::initializer_list<std::optional<int>> args);
  void clear_screen();
  void print_line(std::string_view cp437);
  void put_char(std::uint8_t c) { write_char(c, true); }
  // put_char without the printer copy: the line editor's echo, which the printer never gets.
  void echo_char(std::uint8_t c) { write_char(c, false); }
  void move_cursor(int row, int column);
  void xor_glyph(std::uint8_t c);
  void beep();
  void switch_key_label_line();
  // What the drawing now on the screen shows, in words (UTF-8), for machines that show the
  // screen as text; a clear forgets it.
  void describe_drawing(std::string_view utf8);

  // Plain console output of the frame: at the cursor in the console colour, CR and LF as line
  // end, not sent to the printer; the machine echoes it to the terminal.
  void console_char(std::uint8_t c);
  void console_text(std::string_view cp437);

  // Pixels, for the drawing strings.
  void set_pixel(int x, int y, std::uint8_t colour);
  std::uint8_t pixel(int x, int y) const { return state.picture.at(x, y); }
  // After direct changes to the raster (the drawing strings call it once per string).
  void changed() { ++state.picture.revision; }

  Machine& machine() { return machine_; }

 private:
  void write_char(std::uint8_t c, bool copy_to_printer);
  void line_end();
  void line_feed();  // down one row, scrolling rows 1 to 24 from row 24 (and from 25)
  void scroll();
  // A printable character at the cursor: a line end first when the row is full.
  void put_glyph(std::uint8_t c, std::uint8_t colour);
  void draw_cell(std::uint8_t c, std::uint8_t colour);
  void refresh_key_label_line();
  void reset_pen_and_drawing();
  void apply_palette();
  void cleared();         // the screen was cleared: counted, its caption forgotten
  void publish_cursor();  // the cursor into the picture, where the machine reads it

  Machine& machine_;
  FrameServices* frame_ = nullptr;
  std::function<bool()> music_playing_;
};

}  // namespace dim
