#include "platform/sdl/sound_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/clocks.h"
#include "os/environment.h"
#include "os/module.h"
#include "os/translate.h"
#include "platform/recording/console_echo.h"
#include "platform/sdl/sdl_subsystems.h"
#include "platform/speaker/speaker.h"

namespace dim {

namespace {

// The stream's position at `ns` after the start.
std::uint64_t stream_position_at(std::uint64_t ns) {
  return scaled<kSampleRate, kNanosPerSecond>(ns);
}

// The longest stretch one write may put into the ring; the reader keeps clear of the slots a
// write may be filling.
constexpr std::uint64_t kWriteGuard = 4096;

// How often the device's thread looks whether an open device is still there: a device that
// goes away (its server killed, a headset pulled) stops calling back without a word.
constexpr auto kPresenceCheck = std::chrono::milliseconds(100);

std::atomic<bool> g_abandoned{false};  // a device was left open (close_within)

// One line on standard error, whole beside the console's lines and the trace's.
void say(const std::string& line) { write_beside_echo(stderr, "dimmelborg: " + line + "\n"); }

// The ALSA library writes each failure of its configuration on standard error (nine lines where
// there is no sound card and no sound server), ahead of the one line that says what it means
// for the game; its messages are dropped. The library is SDL's (or the one SDL would load).
void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  static const bool quiet = [] {
    os::Module alsa("libasound.so.2");
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto set =
        reinterpret_cast<SetHandler>(const_cast<void*>(alsa.symbol("snd_lib_error_set_handler")));
    if (set == nullptr) return false;
    set(&drop_alsa_message);
    alsa.keep();  // the handler stays in it
    return true;
  }();
  (void)quiet;
}

}  // namespace

SoundDevice::SoundDevice(const MachineTime& time, const std::atomic<std::uint64_t>& stream_delay_ns,
                         RenderDue render_due)
    : time_(time), stream_delay_ns_(stream_delay_ns), render_due_(std::move(render_due)) {
  thread_ = std::thread([this] { loop(); });
}

bool sound_device_abandoned() { return g_abandoned; }

SoundDevice::~SoundDevice() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

bool SoundDevice::close_within(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  stop_ = true;
  cv_.notify_all();
  if (!cv_.wait_for(lock, bound, [&] { return finished_; })) {
    // A sound server that does not answer (stopped, say) holds the closing: the device and its
    // thread are left as they are, and the program goes on to its end without them.
    abandoned_ = true;
    g_abandoned = true;
    lock.unlock();
    thread_.detach();
    return false;
  }
  lock.unlock();
  thread_.join();
  return true;
}

void SoundDevice::begin(std::uint64_t at) {
  {
    const std::lock_guard lock(mutex_);
    if (want_open_) return;
    want_open_ = true;
    wanted_ = true;
    begin_at_ = at;
  }
  cv_.notify_all();
}

void SoundDevice::end(std::uint64_t at) {
  {
    const std::lock_guard lock(mutex_);
    want_open_ = false;
    wanted_ = false;
    end_at_ = at;
  }
  cv_.notify_all();
}

void SoundDevice::write(std::uint64_t at, const std::int16_t* samples, std::size_t n) {
  const std::uint64_t written = written_.load(std::memory_order_relaxed);
  if (at != written) {
    // A gap: time passed with nothing to play. Nothing before `at` is valid any more.
    valid_from_.store(at, std::memory_order_relaxed);
  }
  for (std::size_t i = 0; i < n; ++i) ring_[(at + i) % kRingSamples] = samples[i];
  written_.store(at + n, std::memory_order_release);
}

SoundDevice::Stats SoundDevice::stats() const {
  const std::lock_guard lock(mutex_);
  return {.opened = opened_,
          .open_failures = open_failures_,
          .underruns = underruns_,
          .rendered_late = rendered_late_,
          .lost = lost_,
          .last_open_ns = last_open_ns_,
          .min_latency = min_latency_,
          .max_latency = max_latency_};
}

// ---- The device's callback --------------------------------------------------------------------

void SoundDevice::callback(void* self, Uint8* stream, int len) {
  auto& d = *static_cast<SoundDevice*>(self);
  d.fill(reinterpret_cast<std::int16_t*>(stream),
         static_cast<std::size_t>(len) / sizeof(std::int16_t));
}

void SoundDevice::fill(std::int16_t* out, std::size_t n) {
  if (abandoned_) {
    // Left open when the server stopped answering: the clock and its time may be gone.
    std::fill_n(out, n, std::int16_t{0});
    return;
  }
  std::uint64_t written = written_.load(std::memory_order_acquire);
  std::uint64_t pos = read_pos_.load(std::memory_order_relaxed);
  const std::uint64_t ns = time_.elapsed_ns(), delay = stream_delay_ns_;
  const auto now = static_cast<std::int64_t>(stream_position_at(ns > delay ? ns - delay : 0));
  if (aligned_ && pos + n > written && wanted_.load(std::memory_order_relaxed) && render_due_) {
    // The clock is late with samples whose time has come: they are rendered now, before they
    // would be played as silence.
    render_due_();
    ++rendered_late_;
    written = written_.load(std::memory_order_acquire);
  }
  const std::uint64_t valid_from = valid_from_.load(std::memory_order_relaxed);
  const std::uint64_t oldest =
      written > kRingSamples - kWriteGuard ? written - (kRingSamples - kWriteGuard) : 0;
  if (!aligned_) {
    // The first buffer of this opening: from where the sound began, or, if the device came at
    // once, the margin behind what has been rendered, whichever is earlier. The device takes
    // `ahead_` samples at once when it starts, so that much more must be there already.
    const std::uint64_t begin_at = begin_at_.load();
    const std::uint64_t behind = n + std::max<std::uint64_t>(ahead_, n) + kMarginSamples;
    const std::uint64_t from = begin_at > Speaker::kLookahead ? begin_at - Speaker::kLookahead : 0;
    pos = std::min(from, written > behind ? written - behind : 0);
    aligned_ = true;
    min_latency_ = INT64_MAX;
    max_latency_ = INT64_MIN;
  }
  if (pos < oldest) {
    // The device fell further behind than the ring reaches: the oldest samples are gone.
    lost_ += oldest - pos;
    pos = oldest;
  }
  const auto latency = now - static_cast<std::int64_t>(pos);
  if (latency < min_latency_) min_latency_ = latency;
  if (latency > max_latency_) max_latency_ = latency;

  std::uint64_t missing = 0;
  for (std::size_t i = 0; i < n; ++i, ++pos) {
    if (pos >= valid_from && pos < written) {
      out[i] = ring_[pos % kRingSamples];
    } else {
      out[i] = 0;
      if (pos >= written && wanted_.load(std::memory_order_relaxed)) ++missing;
    }
  }
  underruns_ += missing;
  read_pos_.store(pos, std::memory_order_relaxed);
}

// ---- The device's thread ----------------------------------------------------------------------

void SoundDevice::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (open_ && want_open_) {
      // Open and wanted: looks now and then whether the device is still there.
      if (!cv_.wait_for(lock, kPresenceCheck, [&] { return stop_ || !want_open_; })) {
        if (device_present()) continue;
        give_up();
        lock.unlock();
        close_device();
        say(tr("the sound device went away; going on without sound"));
        lock.lock();
        break;
      }
    } else {
      cv_.wait(lock, [&] { return stop_ || want_open_ != open_; });
    }
    if (stop_) break;
    if (want_open_) {
      lock.unlock();
      const bool opened = open_device();
      lock.lock();
      if (!opened) {
        // No device here: the clock goes on without one.
        ++open_failures_;
        give_up();
        say(tr("cannot open the sound device ({1}); going on without sound", {open_error_}));
        break;
      }
      continue;
    }
    // Closing: once the device has played the last sound (a moment, unless it is far behind).
    const std::uint64_t end_at = end_at_;
    const std::uint64_t read = read_pos_.load(std::memory_order_relaxed);
    if (read < end_at && device_present()) {
      const auto rest =
          std::chrono::nanoseconds(scaled<kNanosPerSecond, kSampleRate>(end_at - read));
      if (cv_.wait_for(lock, rest + std::chrono::milliseconds(5),
                       [&] { return stop_ || want_open_; }))
        continue;
    }
    lock.unlock();
    close_device();
    lock.lock();
  }
  lock.unlock();
  close_device();
  SDL_TLSCleanup();  // what SDL keeps for this thread (its error text) goes with it
  lock.lock();
  finished_ = true;
  cv_.notify_all();
}

void SoundDevice::give_up() {
  available_ = false;
  want_open_ = false;
  wanted_ = false;
}

bool SoundDevice::device_present() const {
  return device_ != 0 && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
}

bool SoundDevice::open_device() {
  const std::uint64_t started = time_.elapsed_ns();
  quiet_alsa();
  if (!init_sdl_subsystem(SDL_INIT_AUDIO)) {
    open_error_ = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kSampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SoundDevice::callback;
  want.userdata = this;
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool pulse = driver != nullptr && std::strcmp(driver, "pulseaudio") == 0;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    open_error_ = SDL_GetError();
    quit_sdl_subsystem(SDL_INIT_AUDIO);
    return false;
  }
  std::uint64_t ahead = have.samples;
  if (pulse) {
    const char* ms = os::environment("PULSE_LATENCY_MSEC");
    const long queued = ms != nullptr ? std::strtol(ms, nullptr, 10) : 0;
    if (queued > 0) {
      ahead = std::max(ahead, scaled<kSampleRate, 1000>(static_cast<std::uint64_t>(queued)));
    }
  }
  ahead_ = ahead;
  aligned_ = false;  // the callback has not run yet
  open_ = true;
  SDL_PauseAudioDevice(device_, 0);
  const std::lock_guard lock(mutex_);
  ++opened_;
  last_open_ns_ = time_.elapsed_ns() - started;
  return true;
}

void SoundDevice::close_device() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  open_ = false;
  quit_sdl_subsystem(SDL_INIT_AUDIO);
}

void prepare_sound_device() {
  // The server's queue for the stream, read by the PulseAudio library when the stream connects
  // (no other library reads it); a value the user set stays.
  os::set_environment_default("PULSE_LATENCY_MSEC", std::to_string(SoundDevice::kPulseLatencyMs));
}

std::unique_ptr<AudioOut> make_sound_device(const MachineTime& time,
                                            const std::atomic<std::uint64_t>& stream_delay_ns,
                                            RenderDue render_due) {
  return std::make_unique<SoundDevice>(time, stream_delay_ns, std::move(render_due));
}

}  // namespace dim
