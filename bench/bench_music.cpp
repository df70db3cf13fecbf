// Music strings: reading notes into the tone queue, and the player's tick.
#include <benchmark/benchmark.h>

#include <string>

#include "notation/music.h"
#include "support/test_frame.h"
#include "support/test_machine.h"

namespace {

// A machine whose waits last only until the player takes the next entry off the queue, and
// which keeps no record of the tones, so that a long string costs its reading and little else.
class DrainingMachine : public dim::test::TestMachine {
 public:
  std::uint64_t sounds = 0;
  void sleep(std::optional<std::uint64_t>) override {
    while (player_clock_running() && !player_tick()) {}
  }
  void sound(dim::ToneKind, std::uint16_t, std::uint16_t) override { ++sounds; }
  void speaker_off() override {}
};

struct Rig {
  DrainingMachine machine;
  dim::test::TestFrame frame{machine};
  dim::VariableTable vars;
  dim::Player player{machine};
  dim::Music music{machine, player, frame, vars};
  Rig() { music.settings.background = true; }
};

// Nineteen notes with accidentals, lengths, dots and blanks: all fit in the queue at once.
constexpr const char* kBar = "c#8. d-16 e4 f+32.. g a-8 b o3 c8 d e f g a b > c d e f# g";
constexpr int kBarNotes = 19;

void BM_ReadNotesIntoTheQueue(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) {
    rig.music.play_music(kBar);
    rig.player.stop_player();
  }
  st.SetItemsProcessed(st.iterations() * kBarNotes);
}
BENCHMARK(BM_ReadNotesIntoTheQueue);

// A string far longer than the queue: the call waits for room after every entry.
void BM_LongStringThroughAFullQueue(benchmark::State& st) {
  Rig rig;
  const int repeats = 20;
  std::string text;
  for (int i = 0; i < repeats; ++i) text += kBar;
  for (auto _ : st) {
    rig.music.play_music(text);
    rig.player.stop_player();
  }
  st.SetItemsProcessed(st.iterations() * kBarNotes * repeats);
}
BENCHMARK(BM_LongStringThroughAFullQueue);

// One tick of the player: mostly the countdown, now and then an entry off the queue.
void BM_PlayerTick(benchmark::State& st) {
  DrainingMachine machine;
  dim::Player player(machine);
  for (auto _ : st) {
    if (!player.player_running()) {
      while (player.add_tone(dim::ToneKind::Note, 10, 677)) {}
      player.start_player();
    }
    benchmark::DoNotOptimize(player.tick());
  }
}
BENCHMARK(BM_PlayerTick);

}  // namespace
