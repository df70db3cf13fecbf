#include "platform/speaker/speaker.h"
#include "platform/recording/wav_writer.h"
#include "platform/speaker/tick_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

namespace dim {
namespace {

// ---- Helpers ------------------------------------------------------------------------------------

// A tone change at a tick: a divisor, or the speaker going off.
struct Change {
  std::uint64_t tick;
  std::optional<std::uint16_t> divisor;
};

// The sound of `changes` up to tick `end`, rendered in buffers of the given sizes (cycled).
std::vector<std::int16_t> render_ticks(const std::vector<Change>& changes, std::uint64_t end,
                                       const std::vector<std::size_t>& buffer_sizes = {4096}) {
  Speaker speaker(50);
  TickDriver driver(speaker);
  std::vector<std::int16_t> out(sample_of_player_tick(end));
  std::size_t next = 0, done = 0, which = 0;
  auto on_tick = [&](std::uint64_t t) {
    for (; next < changes.size() && changes[next].tick == t; ++next) {
      if (changes[next].divisor) speaker.set_divisor(*changes[next].divisor);
      else speaker.off();
    }
  };
  while (done < out.size()) {
    const std::size_t n = std::min(buffer_sizes[which++ % buffer_sizes.size()], out.size() - done);
    driver.render(out.data() + done, n, on_tick);
    done += n;
  }
  return out;
}

double rms(const std::vector<std::int16_t>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

int peak(const std::vector<std::int16_t>& x, std::size_t from, std::size_t to) {
  int m = 0;
  for (std::size_t i = from; i < to; ++i) m = std::max(m, std::abs(int(x[i])));
  return m;
}

// Frequency from the rising zero crossings in [from, to), each placed between its two samples.
double frequency(const std::vector<std::int16_t>& x, std::size_t from, std::size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / (last - first) * kSampleRate;
}

// Level of the component at `hz`, Blackman-Harris windowed so that strong neighbours do not leak
// in.
double level_at(const std::vector<std::int16_t>& x, std::size_t from, std::size_t n, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double p = 2 * std::numbers::pi * double(i) / double(n - 1);
    const double w =
        0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    const double phase = 2 * std::numbers::pi * hz * double(i) / kSampleRate;
    re += w * x[from + i] * std::cos(phase);
    im -= w * x[from + i] * std::sin(phase);
  }
  return std::hypot(re, im);
}

// ---- The player's ticks among the samples -------------------------------------------------------

TEST(PlayerTicks, SamplePositionsAreExactOverLongRuns) {
  // 298295 ticks are exactly 24576000 samples, so whole cycles never drift.
  EXPECT_EQ(sample_of_player_tick(0), 0u);
  EXPECT_EQ(sample_of_player_tick(1), 82u);
  EXPECT_EQ(sample_of_player_tick(298295), 24576000u);
  EXPECT_EQ(sample_of_player_tick(298295ull * 1000000), 24576000ull * 1000000);  // 16 years of play
  EXPECT_EQ(sample_of_player_tick(298295ull * 1000000 + 1), 24576000ull * 1000000 + 82);
  for (std::uint64_t t = 0; t < 298295; ++t) {
    const std::uint64_t span = sample_of_player_tick(t + 1) - sample_of_player_tick(t);
    ASSERT_TRUE(span == 82 || span == 83) << "tick " << t;
  }
}

// clang-format off
TEST(PlayerTicks, DriverReachesEveryBoundaryWhateverTheBufferSizes) {
  struct Case {
    std::vector<std::size_t> sizes;
    bool skipping;  // no samples wanted (muted, no recording): the ticks come all the same
  };
  const Case cases[] = {{{1}, false}, {{82, 83}, false}, {{7, 500, 1, 4096}, false}, {{48000}, false},
                        {{7, 500, 1, 4096}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "buffers of " << c.sizes[0] << (c.skipping ? ", skipped" : ""));
    Speaker speaker;
    TickDriver driver(speaker);
    std::vector<std::int16_t> out(48000);
    std::vector<std::uint64_t> seen;
    std::size_t done = 0, which = 0;
    while (done < out.size()) {
      const std::size_t n = std::min(c.sizes[which++ % c.sizes.size()], out.size() - done);
      driver.render(c.skipping ? nullptr : out.data() + done, n, [&](std::uint64_t t) {
        ASSERT_EQ(speaker.time(), sample_of_player_tick(t)) << "tick " << t;
        seen.push_back(t);
      });
      done += n;
    }
    // The speaker works 16 samples ahead: 48000 samples reach time 48016, past boundary 582.
    ASSERT_EQ(seen.size(), 582u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i + 1);
    EXPECT_EQ(driver.tick(), 582u);
  }
}
// clang-format on

// clang-format off
TEST(PlayerTicks, OneTickAtATimeGivesTheSameSoundAsAnyBuffers) {
  const std::vector<Change> changes = {{3, 677}, {40, 150}, {41, 150}, {90, 18}, {95, 9108}, {150, std::nullopt}};
  const auto whole = render_ticks(changes, 200);
  EXPECT_EQ(render_ticks(changes, 200, {1, 13, 256}), whole);

  Speaker speaker;
  TickDriver driver(speaker);
  std::vector<std::int16_t> ticked;
  std::size_t next = 0;
  while (driver.tick() < 200) {
    std::int16_t buffer[kMaxSamplesPerTick];
    const std::size_t n = driver.render_tick(buffer, [&](std::uint64_t t) {
      for (; next < changes.size() && changes[next].tick == t; ++next)
        changes[next].divisor ? speaker.set_divisor(*changes[next].divisor) : speaker.off();
    });
    ASSERT_LE(n, kMaxSamplesPerTick);
    ticked.insert(ticked.end(), buffer, buffer + n);
  }
  ASSERT_EQ(ticked.size(), sample_of_player_tick(200) - Speaker::kLookahead);
  EXPECT_TRUE(std::equal(ticked.begin(), ticked.end(), whole.begin()));
}
// clang-format on

// ---- Tones ------------------------------------------------------------------------------------

// The A of the title jingle: its tone for 262 ticks, then its silence (divisor 18) for 37.
// Other notes over the same ticks cover the range of the music.
// clang-format off
TEST(Tone, StartsAndEndsOnItsTickBoundariesAtItsPitch) {
  const std::uint16_t divisors[] = {677, 150, 4554, 18356};
  for (const std::uint16_t divisor : divisors) {
    SCOPED_TRACE(divisor);
    const auto x = render_ticks({{1, divisor}, {263, 18}, {300, std::nullopt}}, 310);
    const std::size_t start = sample_of_player_tick(1), end = sample_of_player_tick(263);
    const double level = Speaker(50).amplitude();

    // Each step is centred on its boundary: half way up at the tone's first sample, all the way
    // at the next. Before it, only the step's ripple, and nothing before that reaches.
    EXPECT_EQ(peak(x, 0, start - Speaker::kLookahead), 0);
    EXPECT_LT(peak(x, start - Speaker::kLookahead, start), level / 8);
    EXPECT_NEAR(x[start], level / 2, level / 20);
    EXPECT_GT(x[start + 1], level * 0.9);
    // The full level up to the end; from the second sample after it, only the fading ripple
    // of the last edges, then nothing.
    EXPECT_GT(rms(x, end - 16, end - 1), level * 0.8);
    EXPECT_LT(peak(x, end + 2, end + 40), level / 4);
    EXPECT_EQ(peak(x, end + Speaker::kLookahead + 1, x.size()), 0);

    // The wave's phase starts with the tone: its first edge comes half a period later.
    std::size_t fall = start;
    while (x[fall] >= 0) ++fall;
    const double crossing = double(fall - 1) + double(x[fall - 1]) / double(x[fall - 1] - x[fall]);
    EXPECT_NEAR(crossing, double(start) + divisor * 24000.0 / 1193180, 0.25);

    const double expected = 1193180.0 / divisor;
    EXPECT_NEAR(frequency(x, start + 40, end - 40), expected, expected * 0.005);
  }
}
// clang-format on

// clang-format off
TEST(Tone, AboveHearingIsSilence) {
  struct Case {
    std::uint16_t divisor;
    bool audible;
  };
  for (const Case c : {Case{18, false}, Case{59, false}, Case{60, true}, Case{1, false}}) {
    SCOPED_TRACE(c.divisor);
    const auto x = render_ticks({{1, c.divisor}}, 100);
    if (c.audible)
      EXPECT_GT(rms(x, sample_of_player_tick(2), x.size()), Speaker(50).amplitude() / 2.0);
    else
      EXPECT_EQ(peak(x, 0, x.size()), 0);
  }
}
// clang-format on

// The aliases of a B in octave 6 (7954.5 Hz) that fold back nearest to it: the 5th harmonic
// (39773 Hz, heard at 8227 Hz) and the 7th (55682 Hz, at 7682 Hz). A plainly sampled square
// wave has them only 14 and 17 dB down.
TEST(Tone, HighNotesDoNotAlias) {
  Speaker speaker;
  speaker.set_divisor(150);
  std::vector<std::int16_t> x(48000);
  speaker.render(x.data(), x.size());
  const double fundamental = level_at(x, 1000, 32768, 1193180.0 / 150);
  for (const double alias : {48000 - 5 * 1193180.0 / 150, 7 * 1193180.0 / 150 - 48000}) {
    SCOPED_TRACE(alias);
    EXPECT_LT(20 * std::log10(level_at(x, 1000, 32768, alias) / fundamental), -60);
  }
}

TEST(Tone, VolumeScalesTheLevelAndFullVolumeWithTheBellDoesNotClip) {
  auto loudest = [](int volume) {
    Speaker speaker(volume);
    speaker.set_divisor(100);  // a high tone, whose band-limited peaks stand highest
    speaker.bell();
    std::vector<std::int16_t> x(24000);
    speaker.render(x.data(), x.size());
    return peak(x, 0, x.size());
  };
  EXPECT_EQ(loudest(0), 0);
  EXPECT_NEAR(loudest(100), 2 * loudest(50), 2);
  EXPECT_LT(loudest(100), 32767);
  EXPECT_GT(loudest(50), 4000);  // clearly audible
}

TEST(Tone, VolumeChangedWhileATonePlaysScalesWhatFollowsAndLeavesTheToneRunning) {
  Speaker changed(50), steady(50);
  for (Speaker* s : {&changed, &steady}) s->set_divisor(2000);
  std::vector<std::int16_t> a(4800), b(4800);
  changed.render(a.data(), a.size());
  steady.render(b.data(), b.size());
  EXPECT_EQ(a, b);
  changed.set_volume(100);
  changed.render(a.data(), a.size());
  steady.render(b.data(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], 2 * b[i], 1) << i;
  changed.set_volume(0);
  changed.render(a.data(), a.size());
  EXPECT_EQ(peak(a, 0, a.size()), 0);
  changed.set_volume(150);  // clamped to 100
  changed.render(a.data(), a.size());
  steady.render(b.data(), b.size());  // the steady one has gone on by the silent stretch
  steady.render(b.data(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], 2 * b[i], 1) << i;
}

// ---- The bell ---------------------------------------------------------------------------------

TEST(Bell, BeepsAboutHalfASecondAtItsPitch) {
  Speaker speaker;
  speaker.bell();
  std::vector<std::int16_t> x(kSampleRate);
  speaker.render(x.data(), x.size());
  std::size_t last = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i]) > 100) last = i;
  EXPECT_GT(last, kSampleRate / 4);
  EXPECT_LT(last, kSampleRate / 2);
  EXPECT_NEAR(frequency(x, 100, last - 100), 1193180.0 / 1331, 1193180.0 / 1331 * 0.005);
}

TEST(Bell, LeavesTheToneAsItWas) {
  Speaker plain, belled;
  plain.set_divisor(677);
  belled.set_divisor(677);
  std::vector<std::int16_t> a(kSampleRate), b(kSampleRate);
  plain.render(a.data(), 1000);
  belled.render(b.data(), 1000);
  belled.bell();
  plain.render(a.data() + 1000, a.size() - 1000);
  belled.render(b.data() + 1000, b.size() - 1000);

  EXPECT_GT(rms(b, 1000, 5000), 1.3 * rms(a, 1000, 5000));  // mixed in, not instead
  const std::size_t after = 1000 + kBellSamples + Speaker::kStepLength;
  for (std::size_t i = after; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1) << "sample " << i;
}

// ---- WAV files ----------------------------------------------------------------------------------

std::uint32_t le32(const std::vector<unsigned char>& f, std::size_t at) {
  return std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 | std::uint32_t(f[at + 2]) << 16 |
         std::uint32_t(f[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<unsigned char>& f, std::size_t at) {
  return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8);
}

TEST(WavWriter, FileReadsBackWithItsHeaderAndSamples) {
  const auto path = std::filesystem::path(testing::TempDir()) / "speaker_test.wav";
  std::vector<std::int16_t> samples(1000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(i * 97 - 32768);
  samples[1] = 32767;

  // Closed normally, and left by an exception halfway (the program ending early).
  for (const bool ends_early : {false, true}) {
    SCOPED_TRACE(ends_early);
    try {
      WavWriter wav(path.c_str());
      wav.write(samples.data(), 600);
      wav.write(samples.data() + 600, 400);
      if (ends_early) throw std::runtime_error("break");
      EXPECT_TRUE(wav.close());
      EXPECT_EQ(wav.samples_written(), 1000u);
    } catch (const std::runtime_error&) {}
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> f{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(f.size(), 44u + 2000u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(le32(f, 4), 36u + 2000u);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(f, 16), 16u);
    EXPECT_EQ(le16(f, 20), 1);  // PCM
    EXPECT_EQ(le16(f, 22), 1);  // mono
    EXPECT_EQ(le32(f, 24), 48000u);
    EXPECT_EQ(le32(f, 28), 96000u);
    EXPECT_EQ(le16(f, 32), 2);
    EXPECT_EQ(le16(f, 34), 16);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    EXPECT_EQ(le32(f, 40), 2000u);
    for (std::size_t i = 0; i < samples.size(); ++i)
      ASSERT_EQ(static_cast<std::int16_t>(le16(f, 44 + 2 * i)), samples[i]) << "sample " << i;
  }
  std::filesystem::remove(path);
}

TEST(WavWriter, UnopenablePathThrows) {
  EXPECT_THROW(WavWriter("/nonexistent-dir/x.wav"), std::runtime_error);
}

}  // namespace
}  // namespace dim

namespace dim {
namespace {

// ---- Silence ------------------------------------------------------------------------------------

// Silent means the output is exact zero until the next change: a skipped stretch of silence
// (which costs nothing) leaves the speaker as rendering it would, and a tone or the bell, or
// the ripple of the last edge, is not silent.
TEST(SpeakerSilence, SilentOnlyWhenSettledAndSkippingSilenceIsRendering) {
  Speaker rendered(50), skipped(50);
  std::vector<std::int16_t> out(4096), other(4096);
  for (Speaker* s : {&rendered, &skipped}) {
    EXPECT_TRUE(s->silent());
    s->set_divisor(677);
    EXPECT_FALSE(s->silent());
    s->render(out.data(), 1000);
    s->off();
    s->render(out.data(), 3);
    EXPECT_FALSE(s->silent()) << "the step of the last edge still rings";
    s->render(out.data(), Speaker::kStepLength);
    EXPECT_TRUE(s->silent());
  }
  rendered.render(out.data(), 3001);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 3001, [](std::int16_t v) { return v == 0; }));
  skipped.skip(3001);
  EXPECT_EQ(skipped.position(), rendered.position());
  for (Speaker* s : {&rendered, &skipped}) s->set_divisor(1139);
  rendered.render(out.data(), out.size());
  skipped.render(other.data(), other.size());
  EXPECT_EQ(out, other);

  rendered.off();
  rendered.render(out.data(), Speaker::kStepLength + 1);
  EXPECT_TRUE(rendered.silent());
  rendered.bell();
  EXPECT_FALSE(rendered.silent());
}

}  // namespace
}  // namespace dim
