// The PC speaker as sound: a band-limited square wave at 48000 samples a second, and the exact
// positions of the player's ticks among the samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dim {

inline constexpr std::uint32_t kSampleRate = 48000;

// Player tick n falls at sample n x 2048 x 48000 / 1193180 = n x 24576000 / 298295 (rounded down),
// counted in integers so that nothing drifts.
constexpr std::uint64_t sample_of_player_tick(std::uint64_t tick) {
  return tick * 24576000u / 298295u;
}

class Speaker {
 public:
  explicit Speaker(int volume_percent);

  // From the next sample on: a square wave of 1193180 / divisor Hz; tones above hearing
  // (divisor 18 among them) are silence.
  void set_divisor(std::uint16_t divisor);
  void off();
  // The console bell, mixed in; it does not hold anything up.
  void bell();
  // The next n samples.
  void render(std::int16_t* out, std::size_t n);
  // Advances n samples without producing them (no recording and no device).
  void skip(std::size_t n);
};

// A WAV file of 16-bit mono samples at 48000 Hz; the header is completed when it closes.
class WavWriter {
 public:
  explicit WavWriter(const char* path);  // throws std::runtime_error when it cannot be opened
  ~WavWriter();
  void write(const std::int16_t* samples, std::size_t n);
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
};

}  // namespace dim
