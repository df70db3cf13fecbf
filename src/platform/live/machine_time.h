// The machine's time on the monotonic clock, counted from its start, in the units of its two
// clocks.
#pragma once

#include <chrono>
#include <cstdint>

#include "machine/clocks.h"

namespace dim {

class MachineTime {
 public:
  using Clock = std::chrono::steady_clock;

  MachineTime() : start_(Clock::now()) {}
  std::uint64_t elapsed_ns() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count());
  }
  Clock::time_point at_ns(std::uint64_t ns) const {
    return start_ + std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(ns));
  }
  std::uint64_t player_ticks() const { return player_ticks_at(elapsed_ns()); }
  std::uint64_t pause_ticks() const { return pause_ticks_at(elapsed_ns()); }
  // The moment at which tick n of each clock has passed.
  Clock::time_point player_tick_moment(std::uint64_t n) const {
    return at_ns(nanos_of_player_tick(n));
  }
  Clock::time_point pause_tick_moment(std::uint64_t n) const {
    return at_ns(nanos_of_pause_tick(n));
  }

 private:
  Clock::time_point start_;
};

}  // namespace dim
