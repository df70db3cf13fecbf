#include "machine/errors.h"
#include "platform/headless/headless_machine.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace dim {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

std::vector<nlohmann::json> trace_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// A headless machine on a script, with every key notification recorded.
struct Rig {
  explicit Rig(const std::string& script, MachineOptions options = {})
      : machine(with_keys(options, script)) {
    machine.set_keyboard_hook([this](const KeyStroke& k) {
      seen.push_back(k);
      return true;
    });
  }
  static MachineOptions with_keys(MachineOptions o, const std::string& script) {
    o.keys = parse_key_script(script, KeyScriptForm::Text);
    return o;
  }
  HeadlessMachine machine;
  std::vector<KeyStroke> seen;
};

TEST(Headless, EachKeyWaitGetsOneKeyWithItsModifiersAroundIt) {
  Rig rig("{Ctrl+C}x");
  rig.machine.wait_begin(WaitFor::Entry);
  ASSERT_EQ(rig.seen.size(), 4u);  // Ctrl down, C down, C up, Ctrl up
  EXPECT_EQ(rig.seen[0].key, Key::Ctrl);
  EXPECT_EQ(rig.seen[1].code, 3);
  EXPECT_TRUE(rig.seen[1].mods.ctrl);
  EXPECT_FALSE(rig.seen[3].down);
  rig.machine.wait_end();
  EXPECT_EQ(rig.machine.read_key()->code, 3);
  EXPECT_FALSE(rig.machine.key_waiting());

  rig.machine.wait_begin(WaitFor::Music);  // not a key wait: the x stays in the script
  EXPECT_EQ(rig.seen.size(), 4u);
  rig.machine.wait_end();
  rig.machine.wait_begin(WaitFor::Key);
  EXPECT_EQ(rig.machine.read_key()->code, 'x');
  rig.machine.wait_end();
  EXPECT_EQ(rig.machine.player_clock(), 0u);  // time stands still unless the program sleeps
}

TEST(Headless, AKeyWaitThatItsKeyDidNotEndBeginsAgainWithTheNext) {
  TempDir dir;
  MachineOptions o;
  o.trace_path = dir / "t.jsonl";
  o.screens_dir = dir / "screens";
  {
    Rig rig("{Ctrl+NumLock}{Shift}x", o);
    rig.machine.wait_begin(WaitFor::Entry);   // gets Ctrl+Num Lock
    rig.machine.wait_begin(WaitFor::Paused);  // nested: gets Shift, which does not resume
    EXPECT_EQ(rig.seen.back().key, Key::Shift);
    rig.machine.sleep(std::nullopt);  // begins again and gets the x
    EXPECT_EQ(rig.seen.back().base, 'x');
    rig.machine.wait_end();
    // Back in the entry, nothing is left that could end it.
    try {
      rig.machine.sleep(std::nullopt);
      ADD_FAILURE() << "no stop";
    } catch (const MachineStop& stop) {
      EXPECT_EQ(stop.exit_status, 3);
      EXPECT_NE(std::string(stop.message).find("key script ran out"), std::string::npos);
    }
    rig.machine.wait_end();
  }
  const auto lines = trace_lines(dir / "t.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["for"], "entry");
  EXPECT_EQ(lines[1]["for"], "paused");
  EXPECT_EQ(lines[2]["for"], "paused");
  EXPECT_TRUE(fs::exists(dir / "screens/0003.png"));
  EXPECT_FALSE(fs::exists(dir / "screens/0004.png"));
}

TEST(Headless, APauseDeadlineLetsTimePassAndATimedKeyComesAtItsMoment) {
  Rig rig("{Wait 1}a");
  rig.machine.wait_begin(WaitFor::Pause);
  EXPECT_TRUE(rig.seen.empty());  // a is timed: the key wait does not take it
  rig.machine.sleep(55);          // a comes first, one second in
  EXPECT_EQ(rig.machine.player_clock(), 583u);
  ASSERT_EQ(rig.seen.size(), 2u);
  EXPECT_EQ(rig.seen[0].base, 'a');
  rig.machine.sleep(55);  // the script is used up; a timed pause still runs to its end
  EXPECT_EQ(rig.machine.player_clock(), 55u * 32u);
  EXPECT_EQ(rig.machine.pause_clock(), 55u);
  rig.machine.sleep(55);  // a passed deadline returns at once
  EXPECT_EQ(rig.machine.player_clock(), 55u * 32u);
  rig.machine.wait_end();
}

TEST(Headless, PlayerTicksRunWhileTheClockRunsUntilOneWakesTheProgram) {
  Rig rig("{Wait 0.5}{Ctrl+Break}");
  int ticks = 0;
  rig.machine.set_player_tick([&] {
    ++ticks;
    if (ticks == 300) rig.machine.stop_player_clock();
    return ticks == 100;
  });
  rig.machine.start_player_clock();
  rig.machine.wait_begin(WaitFor::Music);
  rig.machine.sleep(std::nullopt);
  EXPECT_EQ(ticks, 100);
  EXPECT_EQ(rig.machine.player_clock(), 100u);
  // The timed Ctrl+Break comes at 291 ticks, whatever the program waits for.
  rig.machine.sleep(std::nullopt);
  EXPECT_EQ(ticks, 291);
  ASSERT_FALSE(rig.seen.empty());
  EXPECT_EQ(rig.seen[1].key, Key::Break);
  EXPECT_TRUE(rig.seen[1].mods.ctrl);
  rig.machine.sleep(std::nullopt);  // the tick that stops the player wakes the program too
  EXPECT_EQ(ticks, 300);
  EXPECT_EQ(rig.machine.player_clock(), 300u);
  // Music with no player: a fault of the program, not of the script.
  EXPECT_THROW(rig.machine.sleep(std::nullopt), std::logic_error);
  rig.machine.wait_end();

  // Ticks go on through a timed pause; the deadline ends the sleep.
  rig.machine.start_player_clock();
  rig.machine.wait_begin(WaitFor::Pause);
  rig.machine.sleep(rig.machine.pause_clock() + 2);  // pause tick 9 + 2 falls at player tick 352
  EXPECT_EQ(ticks, 352);
  EXPECT_EQ(rig.machine.player_clock(), 352u);
  rig.machine.wait_end();
}

TEST(Headless, TracesSoundsEntriesAndTheEndAtTheVirtualTime) {
  TempDir dir;
  MachineOptions o;
  o.trace_path = dir / "t.jsonl";
  o.screens_dir = dir / "screens";
  {
    Rig rig("", o);
    rig.machine.open_display();
    rig.machine.wait_begin(WaitFor::Pause);
    rig.machine.sleep(3);
    rig.machine.wait_end();
    rig.machine.sound(ToneKind::Note, 36, 2711);
    rig.machine.speaker_off();
    rig.machine.bell();
    rig.machine.trace_entry("1", 1.0f, "");
    rig.machine.trace_end(0);
    rig.machine.close_display();
  }
  const auto lines = trace_lines(dir / "t.jsonl");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0]["t"], 0);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i]["t"], 96) << i;
  EXPECT_EQ(lines[1]["ev"], "tone");
  EXPECT_EQ(lines[1]["divisor"], 2711);
  EXPECT_EQ(lines[2]["ev"], "speaker");
  EXPECT_EQ(lines[3]["ev"], "bell");
  EXPECT_EQ(lines[4]["result"], 1);
  EXPECT_EQ(lines[5]["ev"], "end");
  // One picture for the pause, one as the display closes.
  EXPECT_TRUE(fs::exists(dir / "screens/0002.png"));
  EXPECT_FALSE(fs::exists(dir / "screens/0003.png"));
}

TEST(Headless, TheWavFileHoldsEverySampleOfTheTimeThatPassed) {
  TempDir dir;
  MachineOptions o;
  o.wav_path = dir / "s.wav";
  std::uint64_t end = 0;
  {
    Rig rig("", o);
    rig.machine.set_player_tick([] { return false; });
    rig.machine.start_player_clock();
    rig.machine.sound(ToneKind::Note, 100, 2711);  // 440 Hz
    rig.machine.wait_begin(WaitFor::Pause);
    rig.machine.sleep(3);  // ticks run
    rig.machine.stop_player_clock();
    rig.machine.speaker_off();
    rig.machine.sleep(40);  // time jumps: silence, but samples all the same
    rig.machine.wait_end();
    end = rig.machine.player_clock();
  }
  ASSERT_EQ(end, 40u * 32u);
  std::ifstream in(dir / "s.wav", std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t header = 44;
  ASSERT_EQ(wav.size(), header + 2 * sample_of_player_tick(end));
  auto sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[header + 2 * i]) |
                                     static_cast<std::uint8_t>(wav[header + 2 * i + 1]) << 8);
  };
  bool sounded = false;
  for (std::size_t i = 0; i < sample_of_player_tick(96); ++i) sounded |= sample(i) != 0;
  EXPECT_TRUE(sounded);
  bool silent = true;
  for (std::size_t i = sample_of_player_tick(200); i < sample_of_player_tick(end); ++i)
    silent &= sample(i) == 0;
  EXPECT_TRUE(silent);
}

}  // namespace
}  // namespace dim
