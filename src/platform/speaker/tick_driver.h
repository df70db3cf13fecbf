// Where the player's ticks fall among the speaker's samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/clocks.h"
#include "platform/speaker/speaker.h"

namespace dim {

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

  // Passes the tick boundaries up to `tick` without running them: time in which no player runs
  // and nothing is recorded. Costs nothing while the speaker is silent.
  void skip_to(std::uint64_t tick) {
    if (tick <= tick_) return;
    speaker_.skip(static_cast<std::size_t>(sample_of_player_tick(tick) - speaker_.time()));
    tick_ = tick;
  }

  std::uint64_t tick() const { return tick_; }  // tick boundaries passed since the start
  std::size_t samples_to_next_tick() const {
    return static_cast<std::size_t>(sample_of_player_tick(tick_ + 1) - speaker_.time());
  }

 private:
  Speaker& speaker_;
  std::uint64_t tick_ = 0;
};

}  // namespace dim
