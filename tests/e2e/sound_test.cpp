// The recorded sound of a headless run: each tone at its pitch, starting and ending on the
// sample of its tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "e2e/run.h"

namespace dim::e2e {
namespace {

std::vector<std::int16_t> read_wav(const fs::path& path, int& rate) {
  const std::string data = slurp(path);
  std::vector<std::int16_t> samples;
  if (data.size() < 44 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
    return samples;
  std::size_t at = 12;
  while (at + 8 <= data.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, data.data() + at + 4, 4);
    if (data.compare(at, 4, "fmt ") == 0) {
      std::uint16_t channels = 0, bits = 0;
      std::uint32_t r = 0;
      std::memcpy(&channels, data.data() + at + 10, 2);
      std::memcpy(&r, data.data() + at + 12, 4);
      std::memcpy(&bits, data.data() + at + 22, 2);
      rate = static_cast<int>(r);
      if (channels != 1 || bits != 16) return samples;
    } else if (data.compare(at, 4, "data") == 0) {
      samples.resize(size / 2);
      std::memcpy(samples.data(), data.data() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

std::int64_t sample_of_tick(std::int64_t t) { return t * 24576000 / 298295; }

TEST(Sound, TheTitleJingleAsRecorded) {
  const auto wav =
      fs::temp_directory_path() / ("dimmelborg-sound-" + std::to_string(::getpid()) + ".wav");
  Result r = run({"--wav", wav.string(), "--keys", "{Wait 4}3\r "});  // the jingle plays out
  ASSERT_EQ(r.status, 0) << r.err;
  int rate = 0;
  const auto samples = read_wav(wav, rate);
  // Sample i of the recording, counted with signed positions around the tone boundaries.
  const auto x = [&samples](std::int64_t i) { return int{samples[static_cast<std::size_t>(i)]}; };
  fs::remove(wav);
  ASSERT_EQ(rate, 48000);
  ASSERT_FALSE(samples.empty());

  int checked = 0;
  for (const auto& e : r.events("tone")) {
    if (e["kind"] != 1) continue;
    const std::int64_t begin = sample_of_tick(e["t"].get<int>());
    const std::int64_t end = sample_of_tick(e["t"].get<int>() + e["ticks"].get<int>());
    ASSERT_LT(end + 60, static_cast<std::int64_t>(samples.size()));
    int peak = 0;
    for (std::int64_t i = begin + 20; i < end - 20; ++i) peak = std::max(peak, std::abs(x(i)));
    ASSERT_GT(peak, 1000);
    const int half = peak / 2;
    // Silent before and after (the neighbours are the silences of the articulation), once the
    // ripple of the band-limited step has died away.
    for (std::int64_t i = begin - 60; i < begin - 17; ++i)
      EXPECT_LT(std::abs(x(i)), peak / 50) << "before " << i - begin;
    for (std::int64_t i = end + 17; i < end + 60; ++i)
      EXPECT_LT(std::abs(x(i)), peak / 50) << "after " << i - end;
    // The first and last loud samples sit on the tick boundaries, within one sample.
    std::int64_t first = begin - 10, last = end + 10;
    while (std::abs(x(first)) < half) ++first;
    while (std::abs(x(last)) < half) --last;
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(begin), 1.0);
    EXPECT_NEAR(static_cast<double>(last), static_cast<double>(end - 1), 1.0);
    // The pitch, from the sign changes inside the tone.
    int changes = 0;
    std::int64_t first_change = -1, last_change = -1;
    for (std::int64_t i = begin + 20; i < end - 20; ++i) {
      if ((x(i) >= 0) != (x(i + 1) >= 0)) {
        if (first_change < 0) first_change = i;
        last_change = i;
        ++changes;
      }
    }
    const double measured =
        (changes - 1) / 2.0 * 48000.0 / static_cast<double>(last_change - first_change);
    const double expected = 1193180.0 / e["divisor"].get<int>();
    EXPECT_NEAR(measured, expected, expected * 0.005) << "divisor " << e["divisor"];
    ++checked;
  }
  EXPECT_EQ(checked, 6);  // A B C, twice
}

}  // namespace
}  // namespace dim::e2e
