// The PC speaker as sound: a band-limited square wave at 48000 samples a second, and the exact
// positions of the player's ticks among the samples.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace dim {

inline constexpr std::uint32_t kSampleRate = 48000;

// Player tick n falls at sample n x 2048 x 48000 / 1193180 = n x 24576000 / 298295 (rounded down),
// counted in integers so that nothing drifts.
constexpr std::uint64_t sample_of_player_tick(std::uint64_t tick) {
  return tick * 24576000u / 298295u;
}

// A tick spans 82 or 83 samples.
inline constexpr std::size_t kMaxSamplesPerTick = 83;

// Divisors below this give tones above hearing (1193180 / 60 = 19.9 kHz); they sound as silence.
inline constexpr std::uint32_t kLowestAudibleDivisor = 60;

// The beep of the console bell: 1193180 / 1331 = 896 Hz for 0.4 s.
inline constexpr std::uint16_t kBellDivisor = 1331;
inline constexpr std::uint32_t kBellSamples = kSampleRate * 2 / 5;

// The speaker computes its sound kLookahead samples ahead of what it hands out: an edge's
// band-limited step reaches both sides of it, and only so can each change of tone sit exactly on
// its own sample. A change made now takes effect at sample time() of the rendered stream.
//
// Threads: set_divisor, off, render and skip must not run at the same time (on the desktop they
// run in the audio callback, or under the audio device lock); bell() may be called from any
// thread and takes effect at the next render.
class Speaker {
 public:
  explicit Speaker(int volume_percent = 50);  // 0 to 100, clamped

  // From sample time() on: a square wave of 1193180 / divisor Hz (0 counts as 65536, as on the
  // timer), its phase starting at that sample. Divisors below kLowestAudibleDivisor (18 among
  // them) are silence.
  void set_divisor(std::uint16_t divisor);
  // From sample time() on: silence.
  void off();
  // The console bell, mixed in over whatever sounds; it leaves the tone alone.
  void bell();
  // The next n samples. Never allocates, locks or waits.
  void render(std::int16_t* out, std::size_t n);
  // Advances n samples without producing them (no recording and no device).
  void skip(std::size_t n);

  static constexpr std::size_t kLookahead = 16;
  static constexpr std::size_t kStepLength = 2 * kLookahead;  // samples an edge's step spans

  std::uint64_t position() const { return position_; }           // samples rendered so far
  std::uint64_t time() const { return position_ + kLookahead; }  // where a change made now lands
  // A tone's level (its peak, before the ripple of the edges).
  std::int16_t amplitude() const { return static_cast<std::int16_t>(amplitude_); }

 private:
  static constexpr std::size_t kRing = 64;  // > kStepLength, a power of two

  // One square-wave generator. Positions are counted in 1/298295 of a sample, so that every
  // edge of a 1193180 / divisor Hz wave falls on an integer.
  struct Square {
    bool running = false;           // edges keep coming
    float level = 0;                // the unfiltered level at time(): +1, -1 or 0
    std::uint64_t half_period = 0;  // in position units
    std::uint64_t next_edge = 0;    // in position units
    std::uint64_t stop_at = 0;      // the time at which it stops by itself (the bell)
  };

  void start(Square& sq, std::uint32_t divisor);
  void stop(Square& sq);
  // The edges of sq up to and including position `limit`, as band-limited steps.
  void run_edges(Square& sq, std::uint64_t limit);
  // A step of `delta` at `edge` (position units), which lies after time() - 1 and not after time().
  void step(std::uint64_t edge, float delta);

  const float* steps_;  // the band-limited step table, shared by all speakers
  float amplitude_;
  std::uint64_t position_ = 0;
  Square tone_, bell_;
  float settled_ = 0;                     // the level of the output once all steps are complete
  std::array<float, kRing> partial_{};    // the steps under way, at the coming samples
  std::array<float, kRing> completes_{};  // what the steps add to settled_ when they end
  std::size_t head_ = 0;                  // ring slot of the next sample
  std::atomic<bool> bell_requested_{false};
};

// Renders the speaker's sound and tells the caller where the player's ticks fall in it: tick t
// (t = 1, 2, ...) is reached when the speaker's time() is sample_of_player_tick(t), so every tone
// change made by the tick lands on that sample of the stream. Both the desktop audio callback
// (buffers of any length) and the headless machine (one tick at a time) drive the player this
// way. Render through the driver only, once it is in use.
class TickDriver {
 public:
  explicit TickDriver(Speaker& speaker) : speaker_(speaker) {}

  // Renders the next n samples into out (nullptr: skips them). Each time time() reaches a
  // tick boundary, the end of the n samples included, calls on_tick(t) with the new time t in
  // ticks; whatever it changes on the speaker applies from that boundary's sample on.
  template <class OnTick>
  void render(std::int16_t* out, std::size_t n, OnTick&& on_tick) {
    while (n > 0) {
      const std::size_t chunk = n < samples_to_next_tick() ? n : samples_to_next_tick();
      if (out) {
        speaker_.render(out, chunk);
        out += chunk;
      } else {
        speaker_.skip(chunk);
      }
      n -= chunk;
      if (speaker_.time() == sample_of_player_tick(tick_ + 1)) on_tick(++tick_);
    }
  }

  // Renders the samples up to the next tick boundary (at most kMaxSamplesPerTick) into out
  // (nullptr: skips them), then calls on_tick(t) there. Returns the number of samples. At time
  // t the stream holds sample_of_player_tick(t) - Speaker::kLookahead samples; a recording
  // that ends takes kLookahead more to hold the whole sound.
  template <class OnTick>
  std::size_t render_tick(std::int16_t* out, OnTick&& on_tick) {
    const std::size_t n = samples_to_next_tick();
    render(out, n, on_tick);
    return n;
  }

  std::uint64_t tick() const { return tick_; }  // tick boundaries passed since the start
  std::size_t samples_to_next_tick() const {
    return static_cast<std::size_t>(sample_of_player_tick(tick_ + 1) - speaker_.time());
  }

 private:
  Speaker& speaker_;
  std::uint64_t tick_ = 0;
};

// A WAV file of 16-bit mono samples at 48000 Hz. The header is written at open with the sizes of
// an empty recording and completed when the writer closes, also when the program ends early by
// an exception.
class WavWriter {
 public:
  explicit WavWriter(const char* path);  // throws std::runtime_error when it cannot be opened
  ~WavWriter();
  // Never throws; a failed write is remembered (ok() turns false) and later writes are dropped.
  void write(const std::int16_t* samples, std::size_t n);
  // Completes the header and closes the file; false if anything failed. Runs once.
  bool close();
  bool ok() const { return ok_; }
  std::uint64_t samples_written() const { return samples_; }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t samples_ = 0;
  bool ok_ = true;
};

}  // namespace dim
