// The one interface between the program and the machine it runs on.
//
// The game, console, notation and frame code reach the display, the keyboard, the two clocks,
// the speaker, console output and the printer only through `Machine`, the way a program of the
// period talked to its BIOS and DOS. Four machines implement it: the window (SDL), the terminal
// and its line transcript, the headless scripted one, and the web page's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "machine/keys.h"
#include "machine/picture.h"
#include "machine/type_ahead.h"

namespace dim {

// ---- Waiting ----------------------------------------------------------------------------------

// What the program waits for. Entry, Pause, Paused and Key are key waits: a key can end them.
enum class WaitFor : std::uint8_t { Entry, Pause, Music, Paused, Key };
std::string_view wait_name(WaitFor w);
inline bool is_key_wait(WaitFor w) { return w != WaitFor::Music; }

// ---- Tone output -------------------------------------------------------------------------------

// What a tone entry is: a note or a rest, or the silence that ends a note early. The trace
// writes it as 1 or 0.
enum class ToneKind : std::uint8_t { Silence = 0, Note = 1 };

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
  void detach_picture(const Picture* p) {
    if (picture_ == p) picture_ = nullptr;
  }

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
  // Tone output, called from the tick: an entry starts to sound (a square wave of
  // 1193180 / divisor Hz), or the speaker goes off.
  virtual void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) = 0;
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

  // After the run: completes what the machine records (the WAV file, say). Throws
  // std::runtime_error naming a file that could not be written.
  virtual void finish() {}

 protected:
  const Picture* picture() const { return picture_; }
  // For the machine's tick source: run one player tick.
  bool player_tick() { return player_tick_ ? player_tick_() : false; }

 private:
  const Picture* picture_ = nullptr;
  std::function<bool(const KeyStroke&)> hook_;
  std::function<bool()> player_tick_;
  TypeAhead type_ahead_;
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
  void sleep(std::optional<std::uint64_t> pause_deadline = std::nullopt) {
    m_.sleep(pause_deadline);
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  Machine& m_;
};

}  // namespace dim
