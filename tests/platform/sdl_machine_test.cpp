// The desktop machine without a window: its clocks, waits, signals and key script, and the
// picture it turns the raster into.
#include "platform/sdl/sdl_machine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/errors.h"
#include "platform/parts/key_script.h"
#include "platform/parts/speaker.h"
#include "platform/sdl/window_image.h"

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

// ---- Without a display
// ---------------------------------------------------------------------------

TEST(SdlMachine, WithoutADisplayTheScreenCannotBeOpened) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  setenv("DISPLAY", "", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto m = make_sdl_machine(muted());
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
  auto m = make_sdl_machine(o);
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
  auto m = make_sdl_machine(muted());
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
  auto m = make_sdl_machine(muted());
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
  auto m = make_sdl_machine(o);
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
    auto m = make_sdl_machine(o);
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
