#include "platform/live/live_machine.h"

#include <algorithm>

#include "machine/errors.h"
#include "platform/recording/console_echo.h"

namespace dim {

LiveMachine::LiveMachine(const MachineOptions& options, const os::SignalOptions& signals,
                         std::function<void()> also_on_wake)
    : recording_(options),
      wakeup_(std::move(also_on_wake)),
      script_(options.keys, options.script, wakeup_.handle()),
      printer_(options.printer),
      signals_(wakeup_, signals) {}

LiveMachine::~LiveMachine() = default;

void LiveMachine::make_clock(const MachineOptions& options, AudioOutMaker audio) {
  clock_ = std::make_unique<PlayerClock>(
      time_,
      PlayerClock::Options{.mute = options.mute,
                           .volume = options.volume,
                           .wav = recording_.wav(),
                           .audio = std::move(audio)},
      [this] { return player_tick(); }, [this] { wakeup_.wake(); });
}

void LiveMachine::finish() {
  echo_line_end();  // a report the end left without its line end
  clock_->finish();
  recording_.finish();
}

// ---- Sound --------------------------------------------------------------------------------------

void LiveMachine::sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  recording_.tone(player_clock(), kind, ticks, divisor);
  clock_->set_divisor(divisor);
}

void LiveMachine::speaker_off() {
  recording_.speaker_off(player_clock());
  clock_->off();
}

void LiveMachine::bell() {
  recording_.bell(player_clock());
  clock_->bell();
}

// ---- Signals ------------------------------------------------------------------------------------

bool LiveMachine::take_signals() {
  if (signals_.end_requested()) quitting_ = true;
  bool keys = false;
  for (int n = signals_.take_breaks(); n > 0; --n) {
    // An interrupt from the terminal is the Break key with Ctrl held.
    deliver(make_stroke(Key::Break, 0, {.ctrl = true}, true));
    deliver(make_stroke(Key::Break, 0, {.ctrl = true}, false));
    keys = true;
  }
  return keys;
}

void LiveMachine::throw_if_quitting() {
  if (quitting_) throw ProgramEnd{0};
}

// ---- Waits --------------------------------------------------------------------------------------

void LiveMachine::poll() {
  take_signals();
  deliver_due();
  poll_events();
  // A wake is left for sleep(): the program may test its condition before it sleeps.
  if (quitting_ && !quit_thrown_) {
    quit_thrown_ = true;
    throw ProgramEnd{0};
  }
}

bool LiveMachine::deliver_due() { return script_.type_due(*this, time_.player_ticks()); }

std::optional<LiveMachine::Clock::time_point> LiveMachine::script_moment() const {
  const auto due = script_.next_due();
  if (!due) return std::nullopt;
  return time_.player_tick_moment(*due);
}

void LiveMachine::begin(WaitFor what) {
  {
    // The tick read and the line written under the player's lock: the clock's thread writes
    // the tones of later ticks after it, in the order of their ticks.
    PlayerLock lock(*this);
    recording_.trace_wait(player_clock(), what, shown());
  }
  recording_.picture_at_wait(what, shown());
  recording_.check();  // a recording that cannot be written (a full disk) ends the run here
  on_wait_begin();
  key_given_ = false;
  if (!is_key_wait(what)) return;
  deliver_due();
  key_given_ = script_.type_key_for_wait(*this, time_.player_ticks());
  if (!key_given_) key_given_ = key_for_wait();
}

void LiveMachine::wait_begin(WaitFor what) {
  waits_.push_back(what);
  begin(what);
}

void LiveMachine::wait_end() {
  if (!waits_.empty()) waits_.pop_back();
  key_given_ = false;
}

int LiveMachine::timeout_ms(std::optional<Clock::time_point> wake_at, Clock::time_point now) {
  if (!wake_at) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, kLongestSleepMs));
}

void LiveMachine::sleep(std::optional<std::uint64_t> pause_deadline) {
  throw_if_quitting();
  if (key_given_ && !waits_.empty()) {
    // The key this wait got did not end it (a Shift while paused): it begins again.
    begin(waits_.back());
    return;
  }
  const bool key_wait = !waits_.empty() && is_key_wait(waits_.back());
  if (key_wait && !key_given_ && script_.key_cut_short()) {
    // A wake came while the wait's key was still on its way (a script through a pipe): it is
    // taken now.
    key_given_ = script_.type_key_for_wait(*this, time_.player_ticks());
    if (key_given_) return;
  }
  for (;;) {
    bool happened = take_signals();
    happened |= wakeup_.take();
    throw_if_quitting();
    if (happened) return;

    const auto now = Clock::now();
    std::optional<Clock::time_point> until;
    if (pause_deadline) until = time_.pause_tick_moment(*pause_deadline);
    if (const auto s = script_moment()) until = earliest(until, *s);
    if (until && now >= *until) {
      deliver_due();
      return;
    }
    if (wait_for_events(until, now, key_wait)) return;
  }
}

}  // namespace dim
