// The desktop's player clock with a sound device (SDL's dummy driver, which takes its buffers
// on time and plays them nowhere): ticks at their moments on the monotonic clock, the device
// open only while something sounds, and every thread asleep once it has closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/clocks.h"
#include "platform/live/player_clock.h"
#include "platform/sdl/sound_device.h"

namespace dim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Context switches of every thread of this process but the calling one.
std::uint64_t other_threads_switches() {
  std::uint64_t total = 0;
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stoull(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

template <class Condition>
bool within(std::chrono::milliseconds limit, Condition&& condition) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(PlayerClockWithADevice, TicksOnTimeDeviceOpenWhileItSoundsThenEverythingSleeps) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const MachineTime time;
  std::atomic<std::uint64_t> early{0};  // ticks that ran before their moment
  std::atomic<int> ticks{0};
  std::atomic<std::int64_t> off_at_ns{-1};
  PlayerClock* clock = nullptr;
  PlayerClock c(
      time, {.mute = false, .volume = 50, .wav = nullptr, .audio = make_sound_device},
      [&] {
        const std::uint64_t t = clock->now();
        if (time.elapsed_ns() < nanos_of_player_tick(t)) ++early;
        const int n = ++ticks;
        if (n == 1) clock->set_divisor(1000);
        if (n == 100) {
          clock->off();
          clock->stop();
          off_at_ns = static_cast<std::int64_t>(time.elapsed_ns());
          return true;
        }
        return false;
      },
      [] {});
  clock = &c;
  const auto* device = dynamic_cast<const SoundDevice*>(c.audio_out());
  ASSERT_NE(device, nullptr);
  c.start();

  // The device opens while the tone sounds, without holding the ticks up.
  EXPECT_TRUE(within(2000ms, [&] { return device->is_open(); }));
  ASSERT_TRUE(within(3000ms, [&] { return off_at_ns >= 0; }));
  EXPECT_EQ(ticks, 100);
  EXPECT_EQ(early, 0u);

  // About a second of silence, then it closes.
  ASSERT_TRUE(within(4000ms, [&] { return !device->is_open(); }));
  const double closed_after =
      static_cast<double>(time.elapsed_ns() - static_cast<std::uint64_t>(off_at_ns.load())) / 1e9;
  EXPECT_GE(closed_after, 0.95);
  EXPECT_LE(closed_after, 2.5);
  const SoundDevice::Stats stats = device->stats();
  EXPECT_EQ(stats.opened, 1u);
  EXPECT_EQ(stats.lost, 0u);
  // The samples handed to the device lie this far behind their time (SDL's own buffer comes on
  // top); the figure for docs/performance.md.
  std::printf(
      "device opened in %.1f ms; hand-over %.1f to %.1f ms behind the clock; %llu "
      "samples late\n",
      static_cast<double>(stats.last_open_ns) / 1e6,
      static_cast<double>(stats.min_latency) * 1000.0 / kSampleRate,
      static_cast<double>(stats.max_latency) * 1000.0 / kSampleRate,
      static_cast<unsigned long long>(stats.underruns));
  EXPECT_GE(stats.min_latency, 0) << "the device played samples before their time";

  // Nothing sounds and the player stands: no thread of the process wakes.
  std::this_thread::sleep_for(100ms);  // the device's thread finishes closing
  const std::uint64_t before = other_threads_switches();
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(other_threads_switches() - before, 0u);
  unsetenv("SDL_AUDIODRIVER");
}

// The device comes for samples nobody has handed over yet, as when the clock's thread wakes late
// on a busy machine: it asks for what is due, and plays that rather than silence.
TEST(SoundDeviceRenderDue, SamplesTheClockIsLateWithAreAskedForBeforeTheyArePlayed) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const MachineTime time;
  const std::atomic<std::uint64_t> stream_delay{0};
  std::vector<std::int16_t> tone(4096, 1000);
  SoundDevice* device = nullptr;
  std::atomic<std::uint64_t> rendered{0};
  // What the clock would hand over by now, in pieces no longer than one write may be.
  const auto render_to_now = [&] {
    const std::uint64_t now = scaled<kSampleRate, kNanosPerSecond>(time.elapsed_ns());
    for (std::uint64_t at = rendered; at < now; at = rendered) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(now - at, tone.size()));
      device->write(at, tone.data(), n);
      rendered = at + n;
    }
  };
  std::atomic<int> asked{0};
  SoundDevice d(time, stream_delay, [&] {
    ++asked;
    render_to_now();
  });
  device = &d;
  std::this_thread::sleep_for(50ms);
  render_to_now();
  // The sound begins; from here on only the device's own asking renders anything.
  d.begin(rendered);
  ASSERT_TRUE(within(2000ms, [&] { return d.is_open(); }));
  std::this_thread::sleep_for(500ms);
  const SoundDevice::Stats stats = d.stats();
  d.end(rendered);
  EXPECT_GT(asked, 10);
  EXPECT_GT(stats.rendered_late, 10u);
  EXPECT_EQ(stats.underruns, 0u) << "samples that were due were played as silence";
  EXPECT_EQ(stats.lost, 0u);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace dim
