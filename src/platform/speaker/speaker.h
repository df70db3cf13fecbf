// The PC speaker as sound: a band-limited square wave at 48000 samples a second.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine/clocks.h"

namespace dim {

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
  // From the next sample rendered on, everything sounds at this volume (0 to 100, clamped); what
  // sounds goes on as it was. Under the same rule as set_divisor.
  void set_volume(int volume_percent);
  // The next n samples. Never allocates, locks or waits.
  void render(std::int16_t* out, std::size_t n);
  // Advances n samples without producing them (no recording and no device). Costs nothing
  // while the speaker is silent.
  void skip(std::size_t n);
  // True when the output is exact silence from position() on until the next change: no tone,
  // no bell, and every edge's step has settled.
  bool silent() const;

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
  std::uint64_t settles_at_ = 0;          // the position at which the last step is complete
  float settled_ = 0;                     // the level of the output once all steps are complete
  std::array<float, kRing> partial_{};    // the steps under way, at the coming samples
  std::array<float, kRing> completes_{};  // what the steps add to settled_ when they end
  std::size_t head_ = 0;                  // ring slot of the next sample
  std::atomic<bool> bell_requested_{false};
};

}  // namespace dim
