// The desktop machine without a window: its clocks, waits, signals and key script, and the
// picture it turns the raster into.
#include "platform/sdl/sdl_machine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "console/screen.h"
#include "machine/errors.h"
#include "platform/scripts/key_script.h"
#include "platform/sdl/window_image.h"
#include "platform/speaker/speaker.h"

namespace dim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPlayerTickSeconds = 2048.0 / 1193180.0;

MachineOptions muted() {
  MachineOptions o;
  o.mute = true;  // the monotonic clock drives the player; no sound device is touched
  return o;
}

// ---- The window image
// -----------------------------------------------------------------------------

TEST(WindowLayout, LetterboxesAtFourToThreeWithWholeNumberScales) {
  struct Case {
    int w, h;
    WindowLayout want;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480, 1, 2}},
      {1280, 960, {0, 0, 1280, 960, 2, 4}},
      {1920, 1440, {0, 0, 1920, 1440, 3, 7}},
      {1920, 1080, {240, 0, 1440, 1080, 2, 5}},  // wide screen: bars left and right
      {1000, 1000, {0, 125, 1000, 750, 1, 3}},   // tall window: bars above and below
      {320, 240, {0, 0, 320, 240, 1, 1}},        // smaller than the raster: shrunk, never 0
  };
  for (const Case& c : cases) EXPECT_EQ(window_layout(c.w, c.h), c.want) << c.w << "x" << c.h;
}

// clang-format off
TEST(WindowLayout, DefaultWindowScaleIsTheLargestThatFitsUpToThree) {
  struct Case {
    int w, h, want;
  };
  const Case cases[] = {{1920, 1080, 2}, {2560, 1440, 3}, {1280, 1024, 2}, {1280, 959, 1},
                        {800, 600, 1},   {7680, 4320, 3}, {0, 0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(default_window_scale(c.w, c.h), c.want) << c.w << "x" << c.h;
}
// clang-format on

TEST(WindowImage, EveryImagePixelShowsItsRasterPixelInItsColour) {
  Picture p;
  for (int i = 0; i < 16; ++i)
    p.colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 16),
                                              static_cast<std::uint8_t>(255 - i),
                                              static_cast<std::uint8_t>(i)};
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      p.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);

  constexpr int sx = 3, sy = 7;
  constexpr std::size_t pitch = kScreenWidth * sx + 5;  // rows padded, as a texture may be
  constexpr std::uint32_t kUntouched = 0x12345678;
  std::vector<std::uint32_t> out(pitch * kScreenHeight * sy, kUntouched);
  render_window_image(p, sx, sy, out.data(), pitch);

  int wrong = 0;
  for (int y = 0; y < kScreenHeight * sy; ++y) {
    for (int x = 0; x < kScreenWidth * sx; ++x) {
      const Rgb c = p.colours[p.at(x / sx, y / sy)];
      const std::uint32_t want =
          0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
      wrong += out[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)] != want;
    }
    for (std::size_t x = kScreenWidth * sx; x < pitch; ++x)
      wrong += out[static_cast<std::size_t>(y) * pitch + x] != kUntouched;
  }
  EXPECT_EQ(wrong, 0);
}

// Window pixel (x, y) as a graphics card shows the whole-number image stretched over the layout
// (bilinear, sampled at pixel centres), worked out in floating point: 0x00RRGGBB, black outside.
std::uint32_t stretched(const Picture& p, const WindowLayout& l, int x, int y) {
  if (x < l.x || x >= l.x + l.width || y < l.y || y >= l.y + l.height) return 0;
  struct Sample {
    int first, second;
    double weight;
  };
  auto sample = [](int d, int window_size, int image_size, int scale) {
    const double u = std::clamp((d + 0.5) * image_size / window_size - 0.5, 0.0, image_size - 1.0);
    const int i0 = static_cast<int>(u);
    const int i1 = std::min(i0 + 1, image_size - 1);
    return Sample{i0 / scale, i1 / scale, u - i0};
  };
  const Sample sx = sample(x - l.x, l.width, l.image_width(), l.scale_x);
  const Sample sy = sample(y - l.y, l.height, l.image_height(), l.scale_y);
  std::uint32_t v = 0;
  for (int shift : {16, 8, 0}) {
    auto channel = [&](int rx, int ry) {
      const Rgb c = p.colours[p.at(rx, ry)];
      return static_cast<double>(shift == 16 ? c.r : shift == 8 ? c.g : c.b);
    };
    const double top =
        channel(sx.first, sy.first) * (1 - sx.weight) + channel(sx.second, sy.first) * sx.weight;
    const double bottom =
        channel(sx.first, sy.second) * (1 - sx.weight) + channel(sx.second, sy.second) * sx.weight;
    v |= static_cast<std::uint32_t>(top * (1 - sy.weight) + bottom * sy.weight + 0.5) << shift;
  }
  return v;
}

// The window that draws itself redraws only the rows that changed, and copies window rows that
// show the same raster rows: after any run of changes its pixels are what drawing the last picture
// afresh gives, and the rows it reports cover every pixel that changed.
TEST(WindowImage, RedrawingTheChangedRowsGivesTheFreshDrawingsPixels) {
  struct Case {
    int w, h;
    WindowImage::Format format;
  };
  const WindowImage::Format bgr{.red_shift = 0, .green_shift = 8, .blue_shift = 16, .opaque = 0};
  const Case cases[] = {
      {1280, 960, {}},   // whole across, smoothed down
      {1000, 600, {}},   // bars left and right
      {1000, 700, bgr},  // smoothed both ways, in another channel order
      {641, 201, {}},    // one pixel more than the raster each way
      {320, 240, {}},    // smaller than the raster
      {532, 399, {}},    // almost two window rows to a raster row: pairs of rows mixed unequally
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    const std::size_t pitch = static_cast<std::size_t>(c.w) + 3;
    const std::size_t size = pitch * static_cast<std::size_t>(c.h);
    Picture p;
    p.colours = kStandardColours;
    for (auto& px : p.pixels) px = static_cast<std::uint8_t>(rng() % 16);
    WindowImage image;
    std::vector<std::uint32_t> shown(size);
    image.draw(p, shown.data(), c.w, c.h, pitch, c.format, true);
    for (int change = 0; change < 6; ++change) {
      // A text row, a single raster row, or the last one.
      const int first = change % 3 == 0 ? 8 * (static_cast<int>(rng() % 25))
                                        : (change % 3 == 1 ? static_cast<int>(rng() % 200) : 199);
      const int end = change % 3 == 0 ? first + 8 : first + 1;
      for (int y = first; y < end; ++y)
        for (int x = 0; x < kScreenWidth; ++x) p.at(x, y) = static_cast<std::uint8_t>(rng() % 16);
      const std::vector<std::uint32_t> before = shown;
      const auto rows = image.draw(p, shown.data(), c.w, c.h, pitch, c.format, false);

      WindowImage fresh;
      std::vector<std::uint32_t> want(size);
      fresh.draw(p, want.data(), c.w, c.h, pitch, c.format, true);
      int wrong = 0, outside = 0, unlike = 0;
      const WindowLayout layout = window_layout(c.w, c.h);
      for (int y = 0; y < c.h; ++y) {
        const bool reported = std::any_of(rows.begin(), rows.end(),
                                          [&](const auto& r) { return r.first <= y && y < r.end; });
        for (int x = 0; x < c.w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x);
          wrong += shown[i] != want[i];
          outside += !reported && shown[i] != before[i];
          if (change != 5) continue;
          // At the end, within 4 of the exact mixture in each channel: it is worked out in 1/256
          // steps, across and then down, each rounded down.
          const std::uint32_t exact = stretched(p, layout, x, y);
          const std::uint32_t got = shown[i];
          for (int shift : {16, 8, 0}) {
            const int e = static_cast<int>(exact >> shift & 255u);
            const int g = static_cast<int>(got >> (shift == 16  ? c.format.red_shift
                                                   : shift == 8 ? c.format.green_shift
                                                                : c.format.blue_shift) &
                                           255u);
            unlike += std::abs(e - g) > 4;
          }
        }
      }
      EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << ", change " << change;
      EXPECT_EQ(outside, 0) << c.w << "x" << c.h << ", change " << change;
      EXPECT_EQ(unlike, 0) << c.w << "x" << c.h << ", change " << change;
    }
  }
}

// ---- Without a display
// ---------------------------------------------------------------------------

TEST(SdlMachine, WithoutADisplayTheScreenCannotBeOpened) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  setenv("DISPLAY", "", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto m = make_sdl_machine(muted(), {});
  EXPECT_FALSE(m->open_display());
  m->close_display();  // nothing to close; must not fail
  unsetenv("SDL_VIDEODRIVER");
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

// ---- Clocks
// --------------------------------------------------------------------------------------

// The player's ticks come from the monotonic clock, with a sound device or without; the tick may
// take the lock and stop the clock from inside itself, and its wake ends the program's sleep.
class PlayerClock : public testing::TestWithParam<bool> {};

TEST_P(PlayerClock, TicksWakeTheWaitAndStopFromInsideTheTick) {
  const bool device = GetParam();
  MachineOptions o = muted();
  if (device) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // SDL's silent device, which still runs the callback
    o.mute = false;
  }
  auto m = make_sdl_machine(o, {});
  int ticks = 0;
  m->set_player_tick([&] {
    PlayerLock lock(*m);                                   // as the player does around its queue
    if (++ticks == 1) m->sound(ToneKind::Note, 50, 1000);  // the device opens meanwhile
    if (ticks == 50) {
      m->speaker_off();
      m->stop_player_clock();
      return true;
    }
    return false;
  });
  const auto started = Clock::now();
  const std::uint64_t t0 = m->player_clock();
  m->start_player_clock();
  {
    Waiting w(*m, WaitFor::Music);
    while (ticks < 50) w.sleep();
  }
  const double waited = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(ticks, 50);
  // No wait ends before its time, device or not.
  EXPECT_GE(waited, 49 * kPlayerTickSeconds);
  EXPECT_GE(m->player_clock() - t0, 49u);

  // Stopped means stopped: time passes, no tick comes.
  {
    Waiting w(*m, WaitFor::Pause);
    const std::uint64_t until = m->pause_clock() + 2;
    while (m->pause_clock() < until) w.sleep(until);
  }
  EXPECT_EQ(ticks, 50);
  unsetenv("SDL_AUDIODRIVER");
}

INSTANTIATE_TEST_SUITE_P(SoundDeviceOrNot, PlayerClock, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "DummyDevice" : "Muted";
                         });

TEST(SdlMachine, PauseDeadlineIsKeptOnThePauseClock) {
  auto m = make_sdl_machine(muted(), {});
  const std::uint64_t until = m->pause_clock() + 3;
  const auto started = Clock::now();
  Waiting w(*m, WaitFor::Pause);
  int sleeps = 0;
  while (m->pause_clock() < until) {
    w.sleep(until);
    ++sleeps;
  }
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 2 * 65536.0 / 1193180.0);
  EXPECT_LE(sleeps, 3);  // it sleeps to the deadline rather than polling
}

// ---- Signals
// -------------------------------------------------------------------------------------

TEST(SdlMachine, InterruptIsCtrlBreakAndTerminateEndsTheProgram) {
  auto m = make_sdl_machine(muted(), {});
  std::vector<KeyStroke> seen;
  m->set_keyboard_hook([&](const KeyStroke& k) {
    seen.push_back(k);
    return true;
  });
  kill(getpid(), SIGINT);
  {
    Waiting w(*m, WaitFor::Entry);
    while (seen.size() < 2) w.sleep();
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], make_stroke(Key::Break, 0, {.ctrl = true}, true));
  EXPECT_EQ(seen[1], make_stroke(Key::Break, 0, {.ctrl = true}, false));
  EXPECT_FALSE(m->key_waiting());  // Ctrl+Break is never stored

  kill(getpid(), SIGTERM);
  Waiting w(*m, WaitFor::Entry);
  bool ended = false;
  try {
    for (int i = 0; i < 100; ++i) w.sleep();
  } catch (const ProgramEnd& e) {
    ended = e.code == 0;
  }
  EXPECT_TRUE(ended);
}

// ---- Key script in real time
// ---------------------------------------------------------------------

TEST(SdlMachine, ScriptKeysComeAtKeyWaitsAndTimedOnesAtTheirMoment) {
  MachineOptions o = muted();
  o.keys = parse_key_script("a{Wait 0.1}b", KeyScriptForm::Text);
  auto m = make_sdl_machine(o, {});
  EXPECT_TRUE(m->can_read_key());

  {
    Waiting w(*m, WaitFor::Entry);  // the untimed key is typed as the wait begins
    ASSERT_TRUE(m->key_waiting());
  }
  EXPECT_EQ(m->read_key()->base, 'a');

  const auto started = Clock::now();
  {
    Waiting w(*m, WaitFor::Music);  // a timed key comes whatever the program waits for
    while (!m->key_waiting()) w.sleep();
  }
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 0.09);
  EXPECT_EQ(m->read_key()->base, 'b');
}

// ---- Recording without a sound device
// ------------------------------------------------------------

TEST(SdlMachine, WavRecordsTheTonesOfTheTicksWithoutADevice) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("sdl_machine_test_" + std::to_string(getpid()) + ".wav");
  {
    MachineOptions o = muted();
    o.wav_path = path.string();
    auto m = make_sdl_machine(o, {});
    int ticks = 0;
    m->set_player_tick([&] {
      ++ticks;
      if (ticks == 1) m->sound(ToneKind::Note, 40, 677);  // 1762 Hz
      if (ticks == 41) {
        m->speaker_off();
        m->stop_player_clock();
        return true;
      }
      return false;
    });
    m->start_player_clock();
    Waiting w(*m, WaitFor::Music);
    while (ticks < 41) w.sleep();
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  ASSERT_GT(bytes.size(), 44u);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);

  // 40 ticks of tone, silence around it.
  std::size_t loud = 0;
  for (std::int16_t s : samples) loud += std::abs(s) > 1000;
  const double tone_samples = 40 * kPlayerTickSeconds * kSampleRate;
  EXPECT_GT(static_cast<double>(loud), 0.5 * tone_samples);
  EXPECT_LT(static_cast<double>(loud), 1.05 * tone_samples);
  EXPECT_GE(samples.size(), sample_of_player_tick(41));
}

}  // namespace
}  // namespace dim
