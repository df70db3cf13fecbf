// What the machines that run in real time share: the player's clock on the monotonic clock, the
// recording, the key script, the printer, the signals and the wake-up, and the waits (their trace
// lines and pictures, the key script's keys at their moments, the deadlines). A machine of this
// kind adds its display and its keys: what it does when it polls, and how it waits for its events
// until a moment.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "os/signals.h"
#include "os/wakeup.h"
#include "platform/live/audio_out.h"
#include "platform/live/machine_time.h"
#include "platform/live/player_clock.h"
#include "platform/machine_options.h"
#include "platform/recording/printer.h"
#include "platform/recording/recording.h"
#include "platform/scripts/script_keys.h"

namespace dim {

class LiveMachine : public Machine {
 public:
  ~LiveMachine() override;
  LiveMachine(const LiveMachine&) = delete;
  LiveMachine& operator=(const LiveMachine&) = delete;

  void poll() final;
  void wait_begin(WaitFor what) final;
  void sleep(std::optional<std::uint64_t> pause_deadline) final;
  void wait_end() final;
  std::uint64_t pause_clock() const final { return time_.pause_ticks(); }
  std::uint64_t player_clock() const final { return clock_->now(); }

  void start_player_clock() final { clock_->start(); }
  void stop_player_clock() final { clock_->stop(); }
  void lock_player() final { clock_->lock(); }
  void unlock_player() final { clock_->unlock(); }
  void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) final;
  void speaker_off() final;
  void bell() override;

  std::uint16_t printer_write(std::string_view cp437_bytes) override {
    return printer_.write(cp437_bytes);
  }
  void trace_entry(std::string_view cp437_text, std::optional<float> value,
                   std::string_view rejection) final {
    recording_.entry(player_clock(), cp437_text, value, rejection);
  }
  void trace_end(std::uint16_t code) final { recording_.end(player_clock(), code); }

  // Completes the trace and the WAV file; throws naming a file that could not be written.
  void finish() override;

 protected:
  using Clock = MachineTime::Clock;

  // `also_on_wake` runs on each wake of the program's thread (from the waking thread). Throws
  // std::runtime_error when the trace, the screens directory or the WAV file cannot be set up.
  LiveMachine(const MachineOptions& options, const os::SignalOptions& signals,
              std::function<void()> also_on_wake = {});

  // The player's clock, made once at the end of the machine's constructor (once what its audio
  // output needs is there), and ended first in its destructor (the recording runs to the end,
  // the output closes).
  void make_clock(const MachineOptions& options, AudioOutMaker audio);
  void end_clock() { clock_.reset(); }

  // ---- what the machine adds
  //
  // Its events, without waiting (in poll()).
  virtual void poll_events() = 0;
  // Waits for its events until `until` (none: without end; `now` is the moment the sleep looked
  // at the clock); true when the sleep ends. It comes back early without ending the sleep when
  // the wake-up is woken.
  virtual bool wait_for_events(std::optional<Clock::time_point> until, Clock::time_point now,
                               bool key_wait) = 0;
  // At the start of each wait, once its trace line is written.
  virtual void on_wait_begin() {}
  // A key of its own for a key wait that the script gave none; true when it gave one.
  virtual bool key_for_wait() { return false; }

  // ---- for the machine's part
  const Picture& shown() const { return picture() ? *picture() : blank_; }
  const std::vector<WaitFor>& waits() const { return waits_; }
  // A key the machine gave the key wait now running: a sleep that finds the wait still running
  // begins it again.
  void note_key_given() { key_given_ = true; }
  void request_quit() { quitting_ = true; }  // the window closed, the terminal gone
  void throw_if_quitting();
  bool deliver_due();  // the script's keys whose moment has come
  // The earlier of a moment that may be there and one that is.
  static Clock::time_point earliest(std::optional<Clock::time_point> a, Clock::time_point b) {
    return a ? std::min(*a, b) : b;
  }
  // A wait's time-out in milliseconds to `wake_at` (-1: none), at most a day.
  static int timeout_ms(std::optional<Clock::time_point> wake_at, Clock::time_point now);
  static constexpr int kLongestSleepMs = 24 * 3600 * 1000;

  const MachineTime& time() const { return time_; }
  Recording& recording() { return recording_; }
  const ScriptKeys& script() const { return script_; }
  os::Wakeup& wakeup() { return wakeup_; }
  os::SignalCatcher& signals() { return signals_; }
  PlayerClock& clock() { return *clock_; }

 private:
  bool take_signals();  // true when a key came of them
  void begin(WaitFor what);
  std::optional<Clock::time_point> script_moment() const;

  const MachineTime time_;
  Recording recording_;
  os::Wakeup wakeup_;  // before the script, which a wake lifts out of a wait for more of it
  ScriptKeys script_;
  Printer printer_;
  Picture blank_;
  os::SignalCatcher signals_;  // before any thread, when the signals are taken on a thread
  std::unique_ptr<PlayerClock> clock_;

  std::vector<WaitFor> waits_;
  bool key_given_ = false;    // the key wait now running got a key
  bool quitting_ = false;     // the program was told to end, or its display has gone
  bool quit_thrown_ = false;  // poll() has ended the program once
};

}  // namespace dim
