// The one interface between the program and the machine it runs on.
//
// The game, console, notation and frame code reach the display, the keyboard, the two clocks,
// the speaker, console output and the printer only through `Machine`, the way a program of the
// period talked to its BIOS and DOS. Two machines implement it: the desktop (SDL) and the
// headless, scripted one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

namespace dim {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;
inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;

// Player clock: 1193180 / 2048 ticks a second. The pause clock ticks once every 32 player ticks.
inline constexpr std::uint32_t kTimerInput = 1193180;
inline constexpr std::uint32_t kPlayerTickDivisor = 2048;
inline constexpr std::uint32_t kPlayerTicksPerPauseTick = 32;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What the display shows. The screen keeps it; the machine reads it to draw the window, the
// headless screens and the text rows of the trace.
struct Picture {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};  // colour index, row by row
  std::array<Rgb, 16> colours{};  // the colour each index shows now (the palette applied)
  // The characters as text output and console output wrote them, code page 437, blank = 0x20.
  std::array<std::array<std::uint8_t, kTextColumns>, kTextRows> text{};
  std::uint64_t revision = 0;  // goes up with every change, so a machine can tell what is new

  Picture() {
    for (auto& row : text) row.fill(0x20);
  }
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)]; }
};

// ---- Keyboard ---------------------------------------------------------------------------------

// The identity of a key, as the keyboard reports it (the PC's scan code, in effect).
enum class Key : std::uint8_t {
  None,
  Char,  // a key that types a character: letters, digits, punctuation, the space bar
  Enter, Backspace, Tab, Esc, Del, Ins, Home, End, Left, Right, Up, Down, PgUp, PgDn,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Shift, Ctrl, Alt, CapsLock, NumLock, ScrollLock,
  Pause, Break, PrintScreen,
};

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
  bool operator==(const Modifiers&) const = default;
};

// One key going down or up. Stored keys (in the type-ahead buffer) are the strokes going down.
struct KeyStroke {
  Key key = Key::None;
  // For Key::Char: the character of the key without Ctrl and Alt, in code page 437 and in
  // lower case for the letters a to z ('a', '2', '-', 0x86 for å). 0 otherwise.
  std::uint8_t base = 0;
  // The character code the PC keyboard gives: ASCII or code page 437, Ctrl+letter 1 to 26,
  // Enter 13, Backspace 8, Tab 9, Esc 27; 0 for the extended keys (cursor keys, F1..F12,
  // Alt combinations, Shift+Tab, Ctrl+2).
  std::uint8_t code = 0;
  bool down = true;
  Modifiers mods;
  bool operator==(const KeyStroke&) const = default;
};

// A stroke for `key` with the PC's character code worked out from the key and its modifiers.
// `typed` is the character a Key::Char key types (code page 437, as shifted by the layout).
KeyStroke make_stroke(Key key, std::uint8_t typed, Modifiers mods, bool down = true);

// Whether the platform keeps a stroke in the type-ahead buffer (keys going down that give a
// character or an editing/function key; Shift, Ctrl, Alt and the lock keys alone do not).
bool is_storable(const KeyStroke& k);

// ---- Waiting ----------------------------------------------------------------------------------

// What the program waits for. Entry, Pause, Paused and Key are key waits: a key can end them.
enum class WaitFor : std::uint8_t { Entry, Pause, Music, Paused, Key };
std::string_view wait_name(WaitFor w);
inline bool is_key_wait(WaitFor w) { return w != WaitFor::Music; }

// ---- Errors a machine can report ---------------------------------------------------------------

// The machine stops the run itself (a key script that ran out while only a key could end the
// wait). Caught in main; the run ends with `exit_status`.
struct MachineStop {
  int exit_status;
  const char* message;
};

// ---- The machine ------------------------------------------------------------------------------

class Machine {
 public:
  virtual ~Machine() = default;

  // Display. open_display shows the 640x200 raster; false when the machine cannot show one
  // (no display), which set_screen_mode reports as "Illegal function call".
  virtual bool open_display() = 0;
  // Back to the text console the program started from (the window closes).
  virtual void close_display() = 0;
  void attach_picture(const Picture* p) { picture_ = p; }

  // Keyboard. The machine calls deliver() for every key going down or up: the keyboard hook
  // decides first whether the key goes on into the type-ahead buffer.
  void set_keyboard_hook(std::function<bool(const KeyStroke&)> hook) { hook_ = std::move(hook); }
  void deliver(const KeyStroke& k);
  std::optional<KeyStroke> read_key();  // takes one key out of the buffer, if one is waiting
  bool key_waiting() const { return !type_ahead_.empty(); }
  void flush_keys() { type_ahead_.clear(); }
  // Counts every key going down, Shift, Ctrl, Alt and the lock keys included; `pause` ends when
  // it moves.
  std::uint64_t key_presses() const { return key_presses_; }
  static constexpr std::size_t kTypeAheadCapacity = 16;

  // Gathers pending events (keys, the window) without waiting. Run at every statement.
  virtual void poll() = 0;

  // Waits. A wait begins (the trace and the screens record it; the key script may type its next
  // key), the program calls sleep() until its condition holds, and the wait ends. sleep()
  // returns after any event that may change what the program waits for: a key notification, a
  // player tick that asked to wake the program, or the deadline (absolute, on the pause clock).
  // It never spins.
  virtual void wait_begin(WaitFor what) = 0;
  virtual void sleep(std::optional<std::uint64_t> pause_deadline) = 0;
  virtual void wait_end() = 0;
  virtual std::uint64_t pause_clock() const = 0;   // pause ticks since the start
  virtual std::uint64_t player_clock() const = 0;  // player ticks since the start (the trace's t)

  // The player clock. While it runs, the machine calls the tick handler once per player tick
  // (from its own thread or callback on the desktop). The handler returns true when the program
  // may be waiting for what changed; the machine then wakes a sleeping wait.
  void set_player_tick(std::function<bool()> tick) { player_tick_ = std::move(tick); }
  virtual void start_player_clock() = 0;  // the first tick comes one tick period later at most
  virtual void stop_player_clock() = 0;
  // Holds the tick off while the program changes what the tick reads (the tone queue).
  virtual void lock_player() = 0;
  virtual void unlock_player() = 0;
  // Tone output, called from the tick: an entry starts to sound (kind 1 note or rest, 0 the
  // silence after a note; a square wave of 1193180 / divisor Hz), or the speaker goes off.
  virtual void sound(std::uint8_t kind, std::uint16_t ticks, std::uint16_t divisor) = 0;
  virtual void speaker_off() = 0;
  // The console bell (the PC's beep). Does not wait.
  virtual void bell() = 0;

  // Plain console output of the frame: the error report, "*Break*", "Hit any key ...". The
  // screen draws it; the machine also writes it to the terminal (standard error).
  virtual void console_write(std::uint8_t c) = 0;
  // Whether a key can come at all for the final wait (a window, a script, or a terminal).
  virtual bool can_read_key() const = 0;

  // The printer of the printer copy. Returns 0, or the run-time error of the failure.
  virtual std::uint16_t printer_write(std::string_view cp437_bytes) = 0;

  // Trace of an entry accepted with Enter (the trace's `entry` event): its number, or the
  // rejection ("Redo from start", "Overflow", "Type mismatch") when there is no number.
  virtual void trace_entry(std::string_view cp437_text, std::optional<float> value,
                           std::string_view rejection) = 0;
  // The end of the program starts, with its error code (0, 32781 for a break, else the error).
  virtual void trace_end(std::uint16_t code) = 0;

 protected:
  const Picture* picture() const { return picture_; }
  // For the machine's tick source: run one player tick.
  bool player_tick() { return player_tick_ ? player_tick_() : false; }

 private:
  const Picture* picture_ = nullptr;
  std::function<bool(const KeyStroke&)> hook_;
  std::function<bool()> player_tick_;
  std::deque<KeyStroke> type_ahead_;
  std::uint64_t key_presses_ = 0;
};

// Scoped lock of the player tick.
class PlayerLock {
 public:
  explicit PlayerLock(Machine& m) : m_(m) { m_.lock_player(); }
  ~PlayerLock() { m_.unlock_player(); }
  PlayerLock(const PlayerLock&) = delete;
  PlayerLock& operator=(const PlayerLock&) = delete;

 private:
  Machine& m_;
};

// Scoped wait: begin on construction, end on destruction (also when a break unwinds through it).
class Waiting {
 public:
  Waiting(Machine& m, WaitFor what) : m_(m) { m_.wait_begin(what); }
  ~Waiting() { m_.wait_end(); }
  void sleep(std::optional<std::uint64_t> pause_deadline = std::nullopt) { m_.sleep(pause_deadline); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  Machine& m_;
};

}  // namespace dim
