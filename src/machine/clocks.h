// The two clocks of the PC and the sample clock of the sound, with their exact conversions.
//
// The timer's input clock runs at 1193180 Hz. The player ticks once every 2048 of its cycles
// (582.6 a second); the pause clock (the PC's timer tick, 18.2 a second) once every 32 player
// ticks. Sound is 48000 samples a second. Every conversion counts in integers, so nothing drifts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>

namespace dim {

inline constexpr std::uint32_t kTimerInput = 1193180;
inline constexpr std::uint32_t kPlayerTickDivisor = 2048;
inline constexpr std::uint32_t kPlayerTicksPerPauseTick = 32;
inline constexpr std::uint32_t kPauseTickDivisor = kPlayerTickDivisor * kPlayerTicksPerPauseTick;
inline constexpr std::uint32_t kSampleRate = 48000;
inline constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// floor(n x Num / Den), or its ceiling, without overflow, for a fraction whose reduced terms
// multiply to less than 2^64.
template <std::uint64_t Num, std::uint64_t Den>
constexpr std::uint64_t scaled(std::uint64_t n, bool round_up = false) {
  constexpr std::uint64_t g = std::gcd(Num, Den);
  constexpr std::uint64_t num = Num / g;
  constexpr std::uint64_t den = Den / g;
  static_assert(num <= UINT64_MAX / den, "the remainder times num must fit");
  const std::uint64_t rest = (n % den) * num;
  return (n / den) * num + rest / den + (round_up && rest % den != 0 ? 1 : 0);
}

// The ticks of each clock that have passed `ns` nanoseconds after the start.
constexpr std::uint64_t pause_ticks_at(std::uint64_t ns) {
  return scaled<kTimerInput, kPauseTickDivisor * kNanosPerSecond>(ns);
}
constexpr std::uint64_t player_ticks_at(std::uint64_t ns) {
  return scaled<kTimerInput, kPlayerTickDivisor * kNanosPerSecond>(ns);
}
// The first nanosecond at which tick n of each clock has passed.
constexpr std::uint64_t nanos_of_pause_tick(std::uint64_t n) {
  return scaled<kPauseTickDivisor * kNanosPerSecond, kTimerInput>(n, true);
}
constexpr std::uint64_t nanos_of_player_tick(std::uint64_t n) {
  return scaled<kPlayerTickDivisor * kNanosPerSecond, kTimerInput>(n, true);
}
static_assert(pause_ticks_at(nanos_of_pause_tick(1'000'003)) == 1'000'003);
static_assert(player_ticks_at(nanos_of_player_tick(77'777'777)) == 77'777'777);

// Player tick n falls at sample n x 2048 x 48000 / 1193180 = n x 24576000 / 298295 (rounded
// down).
constexpr std::uint64_t sample_of_player_tick(std::uint64_t tick) {
  return scaled<std::uint64_t{kPlayerTickDivisor} * kSampleRate, kTimerInput>(tick);
}
static_assert(sample_of_player_tick(298295) == 24576000);

// A tick spans 82 or 83 samples.
inline constexpr std::size_t kMaxSamplesPerTick = 83;
static_assert(sample_of_player_tick(1) == 82 &&
              sample_of_player_tick(3) - sample_of_player_tick(2) == 83);

}  // namespace dim
