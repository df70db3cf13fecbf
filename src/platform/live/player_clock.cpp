#include "platform/live/player_clock.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace dim {

namespace {

// Set while this thread runs a player tick, so that tone output knows its moment.
thread_local bool t_in_tick = false;

// How long the audio thread waits for the ticks when it comes for samples that are due.
constexpr std::chrono::milliseconds kLongestRenderWait{1};

}  // namespace

PlayerClock::PlayerClock(const MachineTime& time, const Options& options,
                         std::function<bool()> tick, std::function<void()> wake)
    : time_(time),
      tick_(std::move(tick)),
      wake_(std::move(wake)),
      speaker_(options.volume),
      wav_(options.wav),
      audio_(options.audio ? options.audio : AudioOutMaker(make_silent_audio_out)),
      muted_(options.mute) {
  device_ = make_device(muted_);
  thread_ = std::thread([this] { loop(); });
}

namespace {

// How long closing the sound device may take before it is left as it is.
constexpr std::chrono::milliseconds kCloseBound{300};

// Closes an output; one that does not answer in time is left to the end of the process.
void let_go(std::unique_ptr<AudioOut>& out) {
  if (out && !out->close_within(kCloseBound)) (void)out.release();
  out.reset();
}

}  // namespace

PlayerClock::~PlayerClock() {
  finish();
  {
    const Held held(*this);
    stop_thread_ = true;
  }
  cv_.notify_all();
  thread_.join();
  let_go(device_);
}

void PlayerClock::finish() {
  const Held held(*this);
  if (finished_) return;
  finished_ = true;
  running_ = false;                         // the player is gone: no more of its ticks
  catch_up(ticks_due(time_.elapsed_ns()));  // the recording runs to the end
  if (wav_) {
    // The speaker hands out its sound a little behind its time: the rest of it.
    std::array<std::int16_t, Speaker::kLookahead> tail{};
    speaker_.render(tail.data(), tail.size());
    wav_->write(tail.data(), tail.size());
  }
  wav_ = nullptr;  // complete: what the ticks render from now on goes to the device alone
}

std::uint64_t PlayerClock::now() const {
  if (t_in_tick) return tick_now_;
  if (running_) return ticks_run_;
  return std::max(ticks_run_.load(), ticks_due(time_.elapsed_ns()));
}

std::uint64_t PlayerClock::ticks_due(std::uint64_t ns) const {
  const std::uint64_t phase = phase_ns_;
  return ns > phase ? player_ticks_at(ns - phase) : 0;
}

MachineTime::Clock::time_point PlayerClock::moment_of(std::uint64_t tick) const {
  return time_.at_ns(nanos_of_player_tick(tick) + phase_ns_);
}

std::unique_ptr<AudioOut> PlayerClock::make_device(bool muted) {
  const AudioOutMaker& make = muted ? AudioOutMaker(make_silent_audio_out) : audio_;
  return make(time_, phase_ns_, [this] { render_due(); });
}

void PlayerClock::render_due() {
  // On the audio thread, which may wait only a moment (the sound server holds far more than
  // that): the ticks may be held by the clock's thread running them, or by the program changing
  // the player or closing the device, which waits for this thread.
  const std::unique_lock held(mutex_, kLongestRenderWait);
  if (!held.owns_lock() || stop_thread_ || !live_) return;
  catch_up(ticks_due(time_.elapsed_ns()));
}

void PlayerClock::loop() {
  std::unique_lock lock(mutex_);
  while (!stop_thread_) {
    if (!running_ && !live_) {
      cv_.wait(lock);  // nothing to do until the player starts or a sound begins
      continue;
    }
    const auto due = moment_of(driver_.tick() + 1);
    if (MachineTime::Clock::now() < due) {
      cv_.wait_until(lock, due);
      continue;
    }
    catch_up(ticks_due(time_.elapsed_ns()));
  }
}

void PlayerClock::catch_up(std::uint64_t tick) {
  if (!running_ && !live_ && !wav_) {
    driver_.skip_to(tick);  // no player, no listener: time passes, silently if nothing sounds
    ticks_run_ = driver_.tick();
    return;
  }
  bool wake = false;
  std::array<std::int16_t, kMaxSamplesPerTick> samples{};
  while (driver_.tick() < tick) {
    const std::uint64_t at = speaker_.position();
    const std::size_t n = driver_.render_tick(samples.data(), [&](std::uint64_t t) {
      tick_now_ = t;
      ticks_run_ = t;
      if (!running_) return;
      t_in_tick = true;
      if (tick_()) wake = true;
      t_in_tick = false;
    });
    if (wav_) wav_->write(samples.data(), n);
    if (live_) {
      device_->write(at, samples.data(), n);
      if (!speaker_.silent()) {
        last_sound_ = speaker_.position();
      } else if (speaker_.position() >= last_sound_ + kSilenceBeforeClosing) {
        live_ = false;  // a second of silence: the device may close
        device_->end(last_sound_);
      }
    }
  }
  if (wake) wake_();
}

// After a change of the speaker: a sound that begins wants the device.
void PlayerClock::after_change() {
  if (!device_->available() || speaker_.silent()) return;
  last_sound_ = speaker_.time();
  if (live_) return;
  live_ = true;
  device_->begin(speaker_.time());
  cv_.notify_all();  // samples are wanted as time passes now, player or not
}

// Changes the speaker from the program's thread or from inside a tick. Outside a tick with the
// player standing, the sound first catches up to now so that the change lands at its moment
// (while the player runs the clock's thread keeps it within a tick; catching up here would run
// the player's ticks in the middle of the program's own change to the player).
template <class Change>
void PlayerClock::with_speaker(Change&& change) {
  const Held held(*this);
  if (!t_in_tick && !running_) catch_up(ticks_due(time_.elapsed_ns()));
  change();
  after_change();
}

void PlayerClock::start() {
  const Held held(*this);
  // The ticks that passed while it stood still are not the player's.
  const std::uint64_t ns = time_.elapsed_ns();
  catch_up(ticks_due(ns));
  // The grid moves so that the current tick begins now: the next comes a whole period later.
  const std::uint64_t begun = nanos_of_player_tick(driver_.tick());
  if (ns > begun) phase_ns_ = std::max(phase_ns_.load(), ns - begun);
  running_ = true;
  cv_.notify_all();
}

void PlayerClock::set_divisor(std::uint16_t divisor) {
  with_speaker([&] { speaker_.set_divisor(divisor); });
}

void PlayerClock::off() {
  with_speaker([&] { speaker_.off(); });
}

void PlayerClock::bell() {
  if (muted_ && !wav_) return;  // nothing to hear it on
  with_speaker([&] { speaker_.bell(); });
}

void PlayerClock::set_volume(int volume) {
  with_speaker([&] { speaker_.set_volume(volume); });
}

void PlayerClock::set_muted(bool muted) {
  const Held held(*this);
  if (muted == muted_) return;
  muted_ = muted;
  live_ = false;
  let_go(device_);  // the one there closes before the next opens
  device_ = make_device(muted);
  if (!muted) after_change();  // a sound under way is heard from now on
}

}  // namespace dim
