// The speaker's sound: what a second of music costs, and how far the aliases of a high note lie
// below it, next to a naive sampled square wave measured the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/recording/wav_writer.h"
#include "platform/speaker/speaker.h"
#include "platform/speaker/tick_driver.h"

namespace {

using dim::Speaker;
using dim::TickDriver;

// The victory scale (octaves 4 to 6): 64 ticks of tone and 9 of silence each.
constexpr std::uint16_t kScale[] = {1139, 1015, 904, 854, 760, 677, 603, 570, 507, 452, 427,
                                    380,  338,  301, 285, 253, 226, 213, 190, 169, 150};
constexpr std::uint16_t kSilence = 18;

void BM_RenderOneSecondOfScale(benchmark::State& state) {
  std::vector<std::int16_t> out(dim::kSampleRate);
  for (auto _ : state) {
    Speaker speaker(50);
    TickDriver driver(speaker);
    std::size_t note = 0;
    driver.render(out.data(), out.size(), [&](std::uint64_t t) {
      const std::uint64_t at = t % 73;
      if (at == 1) speaker.set_divisor(kScale[note++ % std::size(kScale)]);
      if (at == 65) speaker.set_divisor(kSilence);
    });
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * dim::kSampleRate);
}
BENCHMARK(BM_RenderOneSecondOfScale)->Unit(benchmark::kMicrosecond);

// ---- The alias figure --------------------------------------------------------------------------

constexpr std::uint16_t kDivisor = 150;  // B in octave 6
constexpr double kFrequency = 1193180.0 / kDivisor;
constexpr std::size_t kFftSize = 1u << 17;  // 2.7 s
constexpr double kGuardHz = 12;  // each side of a harmonic: the window's main lobe and then some

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len)
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}

// 10 log10 of the energy away from the odd harmonics below 24 kHz over the fundamental's energy.
double alias_db(const std::vector<std::int16_t>& x) {
  // Kaiser window, beta 20: side lobes far below what 16-bit samples can hold, so that the
  // fundamental's leakage does not count as alias.
  auto i0 = [](double v) {
    double sum = 1, term = 1;
    for (int k = 1; k < 100; ++k) {
      term *= (v / (2 * k)) * (v / (2 * k));
      sum += term;
    }
    return sum;
  };
  constexpr double kBeta = 20;
  std::vector<std::complex<double>> a(kFftSize);
  for (std::size_t i = 0; i < kFftSize; ++i) {
    const double r = 2 * static_cast<double>(i) / static_cast<double>(kFftSize - 1) - 1;
    a[i] = i0(kBeta * std::sqrt(1 - r * r)) / i0(kBeta) * x[i];
  }
  fft(a);
  const double bin_hz = static_cast<double>(dim::kSampleRate) / kFftSize;
  double fundamental = 0, alias = 0;
  for (std::size_t k = 1; k <= kFftSize / 2; ++k) {
    const double f = static_cast<double>(k) * bin_hz;
    const double energy = std::norm(a[k]);
    const double harmonic = std::round((f / kFrequency - 1) / 2) * 2 + 1;  // nearest odd harmonic
    if (harmonic >= 1 && std::abs(f - harmonic * kFrequency) <= kGuardHz) {
      if (harmonic == 1) fundamental += energy;
    } else {
      alias += energy;
    }
  }
  return 10 * std::log10(alias / fundamental);
}

std::vector<std::int16_t> rendered_tone() {
  Speaker speaker(50);
  speaker.set_divisor(kDivisor);
  speaker.skip(1000);  // past the start of the tone
  std::vector<std::int16_t> x(kFftSize);
  speaker.render(x.data(), x.size());
  return x;
}

// The same tone sampled without band-limiting: the sign of the wave at each sample.
std::vector<std::int16_t> naive_tone() {
  std::vector<std::int16_t> x(kFftSize);
  const std::uint64_t half = kDivisor * 6000ull,
                      units = 298295;  // exact positions, as in the speaker
  for (std::size_t i = 0; i < kFftSize; ++i)
    x[i] = static_cast<std::int16_t>((((i + 1000) * units) % (2 * half)) < half ? 7000 : -7000);
  return x;
}

void BM_AliasB6(benchmark::State& state) {
  const auto rendered = rendered_tone();
  const auto naive = naive_tone();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours = alias_db(rendered);
    theirs = alias_db(naive);
    benchmark::DoNotOptimize(ours);
    benchmark::DoNotOptimize(theirs);
  }
  // dB below the fundamental: bigger is cleaner.
  state.counters["band_limited_dB"] = -ours;
  state.counters["naive_dB"] = -theirs;
}
BENCHMARK(BM_AliasB6)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
