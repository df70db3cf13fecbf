// A machine for unit tests: virtual time, keys typed one per key wait, everything recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/clocks.h"
#include "machine/errors.h"
#include "machine/machine.h"

namespace dim::test {

// Runs waits without real time passing: each wait is logged, and a key wait takes the next
// scripted key and delivers it at once. When a wait is not over, sleep moves things on by a player
// tick, a jump to the pause deadline or another scripted key, and throws when none of these
// applies. Output, tones and waits go into public members, those with a time stamped from the
// shared counter now.
class TestMachine : public Machine {
 public:
  struct Tone {
    std::uint64_t t;
    std::uint8_t kind;
    std::uint16_t ticks, divisor;
  };
  struct WaitRecord {
    std::uint64_t t;
    WaitFor what;
  };

  // Settings.
  bool display_ok = true;
  // Any nonzero value makes printer_write return it and leave printed unchanged.
  std::uint16_t printer_error = 0;

  // What happened.
  std::uint64_t now = 0;  // player ticks
  std::vector<Tone> tones;
  std::vector<std::uint64_t> speaker_offs;
  std::vector<std::uint64_t> bells;
  std::vector<WaitRecord> waits;
  std::string console;  // plain console output
  std::string printed;  // printer bytes
  bool display_open = false;

  // Keys typed one at each key wait, as a player at the keyboard would.
  std::deque<KeyStroke> script;
  void type(std::string_view chars) {
    for (char c : chars) script.push_back(make_stroke(Key::Char, static_cast<std::uint8_t>(c), {}));
  }
  void type(Key k, Modifiers m = {}) { script.push_back(make_stroke(k, 0, m)); }
  // Keys already waiting in the type-ahead buffer (pressed and released now).
  void type_ahead(std::string_view chars) {
    for (char c : chars) press(make_stroke(Key::Char, static_cast<std::uint8_t>(c), {}));
  }
  // Delivers the stroke twice, down then up, so no key stays held; k is a copy, which leaves the
  // caller's stroke as it was.
  void press(KeyStroke k) {
    k.down = true;
    deliver(k);
    k.down = false;
    deliver(k);
  }

  bool open_display() override { return display_open = display_ok; }
  void close_display() override { display_open = false; }
  void poll() override {}

  void wait_begin(WaitFor what) override {
    current_ = what;
    begin_(what);
  }
  // The order matters: while the player clock runs, time goes tick by tick even if a deadline is
  // given, so player_tick is called for every tick on the way.
  void sleep(std::optional<std::uint64_t> pause_deadline) override {
    if (clock_running_) {
      ++now;
      player_tick();
      return;
    }
    if (pause_deadline) {
      // The first player tick at which pause_clock, which rounds down, reads the deadline: for
      // deadline 5 it then gives exactly 5. Time never moves back for a deadline already past.
      const std::uint64_t at = *pause_deadline * kPlayerTicksPerPauseTick;
      if (at > now) now = at;
      return;
    }
    if (is_key_wait(current_) && !script.empty()) {
      begin_(current_);  // the key did not end the wait: it begins again
      return;
    }
    // Nothing could end this wait any more, so the test stops here instead of looping forever.
    throw MachineStop{3, "test script ran out"};
  }
  void wait_end() override {}
  std::uint64_t pause_clock() const override { return now / kPlayerTicksPerPauseTick; }
  std::uint64_t player_clock() const override { return now; }

  void start_player_clock() override { clock_running_ = true; }
  void stop_player_clock() override { clock_running_ = false; }
  void lock_player() override {}
  void unlock_player() override {}
  void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) override {
    tones.push_back({now, static_cast<std::uint8_t>(kind), ticks, divisor});
  }
  void speaker_off() override { speaker_offs.push_back(now); }
  void bell() override { bells.push_back(now); }

  void console_write(std::uint8_t c) override { console.push_back(static_cast<char>(c)); }
  bool can_read_key() const override { return true; }
  std::uint16_t printer_write(std::string_view bytes) override {
    if (printer_error) return printer_error;
    printed.append(bytes);
    return 0;
  }
  struct Entry {
    std::string text;
    std::optional<float> value;
    std::string rejection;
  };
  std::vector<Entry> entries;
  std::vector<std::uint16_t> ends;
  void trace_entry(std::string_view text, std::optional<float> value,
                   std::string_view rejection) override {
    entries.push_back({std::string(text), value, std::string(rejection)});
  }
  void trace_end(std::uint16_t code) override { ends.push_back(code); }

  bool player_clock_running() const { return clock_running_; }

 private:
  // Each call logs a wait and uses up at most one key. With "ab" scripted, a wait that 'a' does
  // not end gets 'b' from sleep and leaves two records in waits.
  void begin_(WaitFor what) {
    waits.push_back({now, what});
    if (is_key_wait(what) && !script.empty()) {
      KeyStroke k = script.front();
      script.pop_front();
      press(k);
    }
  }

  WaitFor current_ = WaitFor::Entry;
  bool clock_running_ = false;
};

}  // namespace dim::test
