#include "notation/music.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/screen.h"
#include "support/test_frame.h"
#include "support/test_machine.h"

namespace dim {
namespace {

using namespace std::string_literals;
using test::TestMachine;

using Entry = std::tuple<int, int, int>;  // kind, ticks, divisor

class Rig {
 public:
  TestMachine machine;
  test::TestFrame frame{machine};
  VariableTable vars;
  Player player{machine};
  Music music{machine, player, frame, vars};

  // Plays a string and tells the player tick at which the call returned.
  std::uint64_t play(std::string_view text) {
    music.play_music(text);
    return machine.now;
  }
  // The player runs to its end.
  void drain() {
    while (machine.player_clock_running()) machine.sleep(std::nullopt);
  }
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    for (const auto& t : machine.tones) out.emplace_back(t.kind, t.ticks, t.divisor);
    return out;
  }
  // Every entry starts at the tick at which the one before it ends.
  ::testing::AssertionResult gapless() const {
    const auto& t = machine.tones;
    for (std::size_t i = 1; i < t.size(); ++i)
      if (t[i].t != t[i - 1].t + t[i - 1].ticks)
        return ::testing::AssertionFailure() << "gap before entry " << i;
    return ::testing::AssertionSuccess();
  }
  std::size_t music_waits() const {
    std::size_t n = 0;
    for (const auto& w : machine.waits) n += w.what == WaitFor::Music;
    return n;
  }
};

// The entries a string queues, played alone from the defaults, or the error it raises.
struct Played {
  ErrorCode error = 0;
  std::vector<Entry> entries;
};
Played played(const std::string& text, VariableTable extra = {}) {
  Rig rig;
  rig.vars = std::move(extra);
  Played p;
  try {
    rig.play(text);
  } catch (const RuntimeError& e) {
    p.error = e.code;
  }
  rig.drain();
  p.entries = rig.entries();
  return p;
}

// clang-format off
TEST(Music, AbcQueuesItsSixEntriesAndReturnsDuringTheLastTickOfB) {
  Rig rig;
  const std::uint64_t returned = rig.play("ABC");
  ASSERT_EQ(rig.machine.tones.size(), 3u);  // A and its silence are over, B sounds
  EXPECT_EQ(returned, 1u + 262 + 37 + 261);
  EXPECT_EQ(rig.player.notes_waiting(), 1u);
  EXPECT_EQ(rig.player.ticks_left(), 1u);
  const std::uint64_t second = rig.play("ABC");
  rig.drain();
  const std::vector<Entry> abc = {{1, 262, 677}, {0, 37, 18}, {1, 262, 603},
                                  {0, 37, 18},   {1, 262, 1139}, {0, 37, 18}};
  std::vector<Entry> twice = abc;
  twice.insert(twice.end(), abc.begin(), abc.end());
  EXPECT_EQ(rig.entries(), twice);
  EXPECT_TRUE(rig.gapless());
  EXPECT_EQ(rig.machine.tones.front().t, 1u);  // the first entry begins at the first tick
  EXPECT_EQ(second, rig.machine.tones[8].t + 261);
  ASSERT_EQ(rig.machine.speaker_offs.size(), 1u);
  EXPECT_EQ(rig.machine.speaker_offs[0] - rig.machine.tones.front().t, 1794u);
  EXPECT_EQ(rig.music_waits(), 2u);
  EXPECT_FALSE(rig.player.player_running());
}
// clang-format on

// clang-format off
TEST(Music, VictoryScaleIsOneRisingRunOfFortyNineNotes) {
  Rig rig;
  const std::uint16_t melody = rig.vars.add(Cp437Text{"CDEFGAB"});
  rig.play("L16");
  for (int octave = 0; octave <= 6; ++octave) {
    rig.play("O " + std::to_string(octave));
    rig.play("X" + variable_reference(melody, VarType::Text));
  }
  rig.drain();
  const int divisors[7][7] = {
      {18356, 16344, 14550, 13714, 12175, 10847, 9700}, {9108, 8116, 7231, 6818, 6087, 5423, 4830},
      {4554, 4058, 3615, 3418, 3043, 2711, 2415},       {2281, 2032, 1810, 1706, 1521, 1355, 1207},
      {1139, 1015, 904, 854, 760, 677, 603},            {570, 507, 452, 427, 380, 338, 301},
      {285, 253, 226, 213, 190, 169, 150},
  };
  std::vector<Entry> expected;
  for (const auto& octave : divisors)
    for (const int d : octave) {
      expected.emplace_back(1, 64, d);
      expected.emplace_back(0, 9, 18);
    }
  EXPECT_EQ(rig.entries(), expected);
  EXPECT_TRUE(rig.gapless());
  ASSERT_EQ(rig.machine.speaker_offs.size(), 1u);
  EXPECT_EQ(rig.machine.speaker_offs[0] - rig.machine.tones.front().t, 3577u);
}
// clang-format on

// When a call returns: foreground calls when at most the last tick of the music's
// second-to-last note or rest is left, background calls as soon as all is queued.
TEST(Music, ReturnTimes) {
  struct Case {
    std::string before;  // played first, in background mode
    std::string text;
    std::uint64_t returned;
  } cases[] = {
      {"", "C", 0},  // one note behind an idle player: at once
      {"", "", 0},
      {"", "L16", 0},
      {"", "AB", 262},   // the last tick of A
      {"", "ABCMB", 0},  // the mode counts once the text is done
      {"", "mbABC", 0},
      // Nothing queued, but music plays: C waits, the last tick of B.
      {"MBABC", "MFL16", 300 + 261},
      {"MBABC", "MF", 300 + 261},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.play(c.before);
    EXPECT_EQ(rig.play(c.text), c.returned) << c.before << " / " << c.text;
  }
}

TEST(Music, LongTextReturnsOnlyOnceItsLastEntryIsQueued) {
  const std::string twenty = "CDEFGABCDEFGABCDEFGA";
  for (const bool background : {false, true}) {
    Rig rig;
    rig.music.settings.background = background;
    const std::uint64_t returned = rig.play(twenty);
    if (background) {
      // The last silence gets in when the first note's tone makes room for it.
      EXPECT_EQ(returned, 263u);
      EXPECT_EQ(rig.player.entries_queued(), 38u);
    }
    rig.drain();
    ASSERT_EQ(rig.machine.tones.size(), 40u);
    EXPECT_TRUE(rig.gapless());
    if (!background) {
      EXPECT_EQ(returned, rig.machine.tones[36].t + 261);  // the last tick of the 19th note
    }
    EXPECT_EQ(rig.music_waits(), 1u) << "one wait for the whole call";
  }
}

// clang-format off
TEST(Music, NotesLengthsAndArticulation) {
  // Strings that must queue what another string queues.
  struct Same {
    std::string text, as;
  } same[] = {
      {"A-", "G#"},      {"B-", "A#"},        {"A+", "A#"},        {"C#", "D-"},
      {"a - 8", "G#8"},  {"O 0C", "O0C"},     {"o0c", "O0C"},      {"L1 6A", "L16A"},
      {"T60T 1 2 0A", "A"}, {"A0", "A"},      {"A4", "A"},         {"A;B", "AB"},
      {"O260C", "O4C"},  {"O;C", "O0C"},      {"O0<C", "O0C"},     {"O6>C", "O6C"},
      {"O3>C<<D", "O4CO2D"},
      {"N1", "O0C"},     {"N84", "O6B"},      {"N40;8", "O3D#8"},  {"O2N49C", "O4CO2C"},
      {"N0", "P4"},      {"N0;16.", "P16."},  {"P0", ""},          {"L12345", ""},
      {"O00004", ""},    {"T120L4O4MNMFA", "A"}, {"MLMNA", "A"},   {"A" "\xC2", "AB"},
  };
  for (const auto& c : same) {
    const Played p = played(c.text), q = played(c.as);
    ASSERT_EQ(p.error, 0) << c.text;
    EXPECT_EQ(p.entries, q.entries) << c.text << " as " << c.as;
  }
  struct Exact {
    std::string text;
    std::vector<Entry> entries;
  } exact[] = {
      {"A.", {{1, 393, 677}, {0, 55, 18}}},    // 300 units
      {"A..", {{1, 459, 677}, {0, 64, 18}}},   // 350 units
      {"A . . .", {{1, 492, 677}, {0, 69, 18}}},  // 375 units
      {"MLA", {{1, 300, 677}}},
      {"MSA", {{1, 225, 677}, {0, 75, 18}}},
      {"P4", {{1, 300, 18}}},
      {"P8.", {{1, 225, 18}}},
      {"T255L64A", {{1, 6, 677}}},  // 5 units: a silence of 0 units is left out
      {"T32L1C", {{1, 3937, 1139}, {0, 562, 18}}},
      {"N1", {{1, 262, 18356}, {0, 37, 18}}},
      {"N84", {{1, 262, 150}, {0, 37, 18}}},
  };
  for (const auto& c : exact) {
    const Played p = played(c.text);
    ASSERT_EQ(p.error, 0) << c.text;
    EXPECT_EQ(p.entries, c.entries) << c.text;
  }
}
// clang-format on

TEST(Music, SettingsCarryOverFromCallToCall) {
  Rig rig;
  rig.play("L12345");  // 12345 mod 256
  rig.play("T 2 0 0 O2 MS MB");
  EXPECT_EQ(rig.music.settings.length, 57);
  EXPECT_EQ(rig.music.settings.tempo, 200);
  EXPECT_EQ(rig.music.settings.octave, 2);
  EXPECT_EQ(rig.music.settings.articulation, Articulation::Staccato);
  EXPECT_TRUE(rig.music.settings.background);
}

// clang-format off
TEST(Music, Errors) {
  VariableTable vars;
  const std::uint16_t number = vars.add(std::int16_t{3});
  const std::uint16_t text = vars.add(Cp437Text{"C"});
  const std::string ref = variable_reference(text, VarType::Text);
  struct Case {
    std::string text;
    ErrorCode error;
  } cases[] = {
      {"B#", 5}, {"C-", 5}, {"E#", 5}, {"F-", 5}, {"A65", 5}, {"A12345B", 5},
      {"O7", 5}, {"T31", 5}, {"T", 5}, {"TA", 5}, {"T287", 5}, {"L0", 5}, {"L65", 5}, {"N85", 5}, {"P65", 5},
      {"O", 5}, {"L", 5}, {"N", 5}, {"P", 5}, {"OA", 5}, {"LA", 5}, {"NA", 5}, {"PA", 5},
      {"M", 5}, {"MX", 5}, {"M A", 5}, {"H", 5}, {"Q", 5},
      {";A", 5}, {"A;;", 5}, {"A,B", 5}, {",", 5}, {"O,", 5},
      {"L12345A", 5}, {"O00004C", 5},
      {"X", 5}, {"X " + ref, 5}, {"X" + ref + ";", 5},
      {"X" + variable_reference(number, VarType::Integer), err::kTypeMismatch},
      {"O=" + ref, err::kTypeMismatch},
  };
  for (const auto& c : cases) EXPECT_EQ(played(c.text, vars).error, c.error) << c.text;
}
// clang-format on

TEST(Music, AFailingCommandKeepsWhatCameBefore) {
  Rig rig;
  EXPECT_THROW(rig.play("O2CL8,"), RuntimeError);
  EXPECT_EQ(rig.music.settings.octave, 2);
  EXPECT_EQ(rig.music.settings.length, 8);
  EXPECT_EQ(rig.player.entries_queued(), 2u);
}

TEST(Music, SubstringsNestFiveLevelsDeep) {
  // levels[0] is called; each level runs the next with an X at its very end.
  for (const int levels : {6, 7}) {
    Rig rig;
    std::string text = "C";
    for (int i = 1; i < levels; ++i) {
      const std::uint16_t id = rig.vars.add(Cp437Text{text});
      text = "D" + ("X" + variable_reference(id, VarType::Text));
    }
    if (levels == 6) {
      rig.play(text);
      rig.drain();
      EXPECT_EQ(rig.machine.tones.size(), 12u);  // five D and the C
    } else {
      try {
        rig.play(text);
        ADD_FAILURE() << "a seventh level played";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, err::kOutOfMemory);
      }
    }
  }
  // The texts around a substring go on after it, numbers through "=" included.
  VariableTable vars;
  const std::uint16_t inner = vars.add(Cp437Text{"DE"});
  const std::uint16_t oct = vars.add(std::int16_t{3});
  EXPECT_EQ(played("CX" + variable_reference(inner, VarType::Text) +
                       "FO=" + variable_reference(oct, VarType::Integer) + "G",
                   vars)
                .entries,
            played("CDEFO3G").entries);
}

TEST(Player, CountsTicksAndStops) {
  TestMachine m;
  Player p(m);
  p.stop_player();  // at program start: idle, no speaker event
  EXPECT_TRUE(m.speaker_offs.empty());
  for (std::size_t i = 0; i < ToneQueue::kCapacity; ++i)
    ASSERT_TRUE(p.add_tone(ToneKind::Note, 2, 100)) << i;
  EXPECT_FALSE(p.add_tone(ToneKind::Silence, 2, 18)) << "38 entries fill the queue";
  EXPECT_EQ(p.notes_waiting(), 38u);
  p.start_player();
  EXPECT_TRUE(m.player_clock_running());
  EXPECT_TRUE(p.tick());  // the first entry is taken off
  EXPECT_EQ(p.notes_waiting(), 37u);
  EXPECT_TRUE(p.add_tone(ToneKind::Silence, 2, 18));
  p.stop_player();
  EXPECT_FALSE(p.player_running());
  EXPECT_FALSE(m.player_clock_running());
  EXPECT_EQ(p.entries_queued(), 0u);
  EXPECT_EQ(p.notes_waiting(), 0u);
  EXPECT_EQ(p.ticks_left(), 0u);
  EXPECT_EQ(m.speaker_offs.size(), 1u);
}

TEST(Player, TickWakesTheProgramOnlyWhenSomethingItWaitsForChanged) {
  TestMachine m;
  Player p(m);
  p.add_tone(ToneKind::Note, 4, 100);  // 6 ticks
  p.start_player();
  std::vector<bool> wakes;
  while (m.player_clock_running()) wakes.push_back(p.tick());
  // starts, counts 5, 4, 3, 2 quietly, 1 left, then stops at the tick the entry ends
  EXPECT_EQ(wakes, (std::vector<bool>{true, false, false, false, false, true, true}));
  EXPECT_EQ(m.speaker_offs.size(), 1u);
}

TEST(Player, BeepWaitsUntilTheWholeQueueHasPlayed) {
  Rig rig;
  Screen screen(rig.machine);
  screen.set_music_playing([&] { return rig.player.player_running(); });
  rig.play("MBABC");
  screen.beep();
  ASSERT_EQ(rig.machine.bells.size(), 1u);
  ASSERT_EQ(rig.machine.speaker_offs.size(), 1u);
  EXPECT_EQ(rig.machine.bells[0], rig.machine.speaker_offs[0]);
  EXPECT_EQ(rig.machine.speaker_offs[0], 1u + 3 * 299);
}

}  // namespace
}  // namespace dim
