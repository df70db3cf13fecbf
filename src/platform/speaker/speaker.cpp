#include "platform/speaker/speaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace dim {

namespace {

// Position units per sample: 1193180 / 4. A half period of divisor d is d x 24000 / 1193180
// samples = d x 6000 units, an integer.
constexpr std::uint64_t kUnits = 298295;
constexpr std::uint64_t kUnitsPerDivisor = 6000;

// The step table: the response of a linear-phase low-pass filter to a unit step, centred on
// the edge, at kPhases fractional offsets of the edge between two samples.
constexpr std::size_t kPhases = 128;
constexpr std::size_t kLength = Speaker::kStepLength;
constexpr std::size_t kHalf = Speaker::kLookahead;
// Half down at 22 kHz: flat to about 18 kHz, and the images above 26 kHz, which would fold back
// as aliases, some 90 dB down (the Kaiser window's side lobes).
constexpr double kCutoffHz = 22000;
constexpr double kKaiserBeta = 9.0;

double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// (kPhases + 1) rows of kLength values. Row p, value m: the step at sample m of the samples
// that follow, when the edge lies kHalf - p / kPhases samples after the first of them. Row
// kPhases is row 0 moved by one sample, so that every row has a neighbour to interpolate with.
std::vector<float> make_step_table() {
  // The windowed sinc at kPhases points a sample, from -kHalf to +kHalf samples.
  const std::size_t points = kLength * kPhases + 1;
  const double fc = kCutoffHz / kSampleRate;  // cycles per sample
  std::vector<double> h(points);
  for (std::size_t i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / kPhases - static_cast<double>(kHalf);  // in samples
    const double x = 2 * fc * t;
    const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double r = t / static_cast<double>(kHalf);
    h[i] = sinc * bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) /
           bessel_i0(kKaiserBeta);
  }
  // Its running integral (trapezoid rule), scaled to run exactly from 0 to 1.
  std::vector<double> steps(points);
  for (std::size_t i = 1; i < points; ++i) steps[i] = steps[i - 1] + (h[i - 1] + h[i]) / 2;
  const double total = steps.back();
  std::vector<float> table((kPhases + 1) * kLength);
  for (std::size_t p = 0; p <= kPhases; ++p)
    for (std::size_t m = 0; m < kLength; ++m)
      table[p * kLength + m] = static_cast<float>(steps[m * kPhases + p] / total);
  return table;
}

const std::vector<float>& step_table() {
  static const std::vector<float> table = make_step_table();
  return table;
}

// Full volume leaves room for a high tone and the bell together, ripple included.
float amplitude_of(int volume_percent) {
  return static_cast<float>(std::clamp(volume_percent, 0, 100)) * 120.0f;
}

}  // namespace

// ---- Speaker -----------------------------------------------------------------------------------

Speaker::Speaker(int volume_percent)
    : steps_(step_table().data()), amplitude_(amplitude_of(volume_percent)) {}

void Speaker::set_volume(int volume_percent) { amplitude_ = amplitude_of(volume_percent); }

void Speaker::set_divisor(std::uint16_t divisor) { start(tone_, divisor == 0 ? 65536u : divisor); }

void Speaker::off() { stop(tone_); }

void Speaker::bell() { bell_requested_.store(true, std::memory_order_relaxed); }

void Speaker::start(Square& sq, std::uint32_t divisor) {
  if (divisor < kLowestAudibleDivisor) {
    stop(sq);
    return;
  }
  const std::uint64_t now = time() * kUnits;
  run_edges(sq, now - 1);  // the old wave's edges that came before the change
  step(now, 1 - sq.level);
  sq.level = 1;
  sq.running = true;
  sq.half_period = divisor * kUnitsPerDivisor;
  sq.next_edge = now + sq.half_period;
}

void Speaker::stop(Square& sq) {
  const std::uint64_t now = time() * kUnits;
  run_edges(sq, now - 1);
  if (sq.level != 0) step(now, -sq.level);
  sq.level = 0;
  sq.running = false;
}

void Speaker::run_edges(Square& sq, std::uint64_t limit) {
  while (sq.running && sq.next_edge <= limit) {
    step(sq.next_edge, -2 * sq.level);
    sq.level = -sq.level;
    sq.next_edge += sq.half_period;
  }
}

void Speaker::step(std::uint64_t edge, float delta) {
  // The edge lies `behind` units before time(): pick the two table rows around it.
  const std::uint64_t behind = time() * kUnits - edge;
  const std::uint64_t scaled = behind * kPhases;
  const std::size_t phase = static_cast<std::size_t>(scaled / kUnits);
  const float frac = static_cast<float>(scaled % kUnits) / static_cast<float>(kUnits);
  const float* a = steps_ + phase * kLength;
  const float* b = a + kLength;
  for (std::size_t m = 0; m < kLength; ++m)
    partial_[(head_ + m) & (kRing - 1)] += delta * (a[m] + frac * (b[m] - a[m]));
  completes_[(head_ + kLength) & (kRing - 1)] += delta;
  settles_at_ = position_ + kLength + 1;
}

bool Speaker::silent() const {
  // The levels are sums of whole steps (+-1, +-2), exact in floating point: a settled output of
  // 0 is exactly 0.
  return !tone_.running && !bell_.running && !bell_requested_.load(std::memory_order_relaxed) &&
         position_ >= settles_at_ && settled_ == 0;
}

void Speaker::render(std::int16_t* out, std::size_t n) {
  if (bell_requested_.exchange(false, std::memory_order_relaxed)) {
    start(bell_, kBellDivisor);
    bell_.stop_at = time() + kBellSamples;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (bell_.running && bell_.stop_at == time()) stop(bell_);
    const std::uint64_t now = time() * kUnits;
    run_edges(tone_, now);
    run_edges(bell_, now);
    settled_ += completes_[head_];
    completes_[head_] = 0;
    const float value = (settled_ + partial_[head_]) * amplitude_;
    partial_[head_] = 0;
    head_ = (head_ + 1) & (kRing - 1);
    ++position_;
    out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(value), -32768.0f, 32767.0f));
  }
}

void Speaker::skip(std::size_t n) {
  if (silent()) {
    // Every slot of the rings is 0: moving on is all that rendering would do.
    position_ += n;
    head_ = (head_ + n) & (kRing - 1);
    return;
  }
  std::int16_t scratch[256];
  while (n > 0) {
    const std::size_t chunk = std::min(n, std::size(scratch));
    render(scratch, chunk);
    n -= chunk;
  }
}

}  // namespace dim
