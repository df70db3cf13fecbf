#include "platform/sdl/player_clock.h"

#include <array>

namespace dim {

namespace {

// Set while this thread runs a player tick, so that tone output knows its moment and does not
// take the clock's lock a second time.
thread_local bool t_in_tick = false;

// About 11 ms: the tick runs ahead of the sound by no more than that.
constexpr Uint16 kDeviceBufferSamples = 512;

}  // namespace

PlayerClock::PlayerClock(const MachineTime& time, const Options& options,
                         std::function<bool()> tick, std::function<void()> wake)
    : time_(time),
      tick_(std::move(tick)),
      wake_(std::move(wake)),
      speaker_(options.volume),
      wav_(options.wav) {
  if (!options.mute && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceBufferSamples;
    want.callback = &PlayerClock::audio_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ != 0) {
      render_buffer_.resize(have.samples);
      SDL_PauseAudioDevice(audio_, 0);
      return;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // No sound: the same ticks from the monotonic clock.
  if (wav_) render_buffer_.resize(kMaxSamplesPerTick);
  ticker_ = std::thread([this] { ticker_loop(); });
}

PlayerClock::~PlayerClock() {
  if (audio_ != 0) {
    SDL_CloseAudioDevice(audio_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (ticker_.joinable()) {
    {
      std::lock_guard lock(ticker_mutex_);
      running_ = false;                // the player is gone: no more of its ticks
      catch_up(time_.player_ticks());  // the recording runs to the end
      if (wav_) {
        // The speaker hands out its sound a little behind its time: the rest of it.
        std::array<std::int16_t, Speaker::kLookahead> tail{};
        bool wake = false;
        driver_.render(tail.data(), tail.size(), [&](std::uint64_t t) { on_tick(t, wake); });
        wav_->write(tail.data(), tail.size());
      }
      ticker_stop_ = true;
    }
    ticker_cv_.notify_all();
    ticker_.join();
  }
}

void PlayerClock::on_tick(std::uint64_t t, bool& wake) {
  tick_now_ = t;
  if (!running_) return;
  t_in_tick = true;
  if (tick_()) wake = true;
  t_in_tick = false;
}

void PlayerClock::audio_callback(void* self, Uint8* stream, int len) {
  auto& c = *static_cast<PlayerClock*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const auto n = static_cast<std::size_t>(len) / sizeof(std::int16_t);
  bool wake = false;
  c.driver_.render(out, n, [&](std::uint64_t t) {
    c.device_ticks_ = t;
    c.on_tick(t, wake);
  });
  if (c.wav_) c.wav_->write(out, n);
  if (wake) c.wake_();
}

void PlayerClock::catch_up(std::uint64_t tick) {
  bool wake = false;
  while (driver_.tick() < tick) {
    std::int16_t* out = wav_ ? render_buffer_.data() : nullptr;
    const std::size_t n = driver_.render_tick(out, [&](std::uint64_t t) { on_tick(t, wake); });
    if (wav_) wav_->write(out, n);
  }
  if (wake) wake_();
}

void PlayerClock::ticker_loop() {
  std::unique_lock lock(ticker_mutex_);
  while (!ticker_stop_) {
    if (!running_) {
      ticker_cv_.wait(lock);
      continue;
    }
    // Absolute deadlines: a late wake-up runs the ticks it missed, nothing drifts.
    const auto due = time_.player_tick_moment(driver_.tick() + 1);
    if (MachineTime::Clock::now() < due) {
      ticker_cv_.wait_until(lock, due);
      continue;
    }
    catch_up(time_.player_ticks());
  }
}

std::uint64_t PlayerClock::now() const {
  if (t_in_tick) return tick_now_;
  return audio_ != 0 ? device_ticks_.load() : time_.player_ticks();
}

void PlayerClock::lock() {
  if (audio_ != 0)
    SDL_LockAudioDevice(audio_);
  else
    ticker_mutex_.lock();
}

void PlayerClock::unlock() {
  if (audio_ != 0)
    SDL_UnlockAudioDevice(audio_);
  else
    ticker_mutex_.unlock();
}

// Changes the speaker from the program's thread or from inside a tick. Without a device and
// with the clock standing, the recording first catches up to now so that the change lands at
// its moment (while the clock runs the ticker keeps it within a tick; catching up here would
// run the player's ticks in the middle of the program's own change to the player).
template <class Change>
void PlayerClock::with_speaker(Change&& change) {
  const Held held(*this);
  if (audio_ == 0 && !t_in_tick && !running_) catch_up(time_.player_ticks());
  change();
}

void PlayerClock::start() {
  const Held held(*this);
  // The ticks that passed while it stood still are not the player's.
  if (audio_ == 0) catch_up(time_.player_ticks());
  running_ = true;
  ticker_cv_.notify_all();
}

void PlayerClock::set_divisor(std::uint16_t divisor) {
  with_speaker([&] { speaker_.set_divisor(divisor); });
}

void PlayerClock::off() {
  with_speaker([&] { speaker_.off(); });
}

void PlayerClock::bell() {
  if (audio_ == 0 && !wav_) return;  // nothing to hear it on
  with_speaker([&] { speaker_.bell(); });
}

}  // namespace dim
