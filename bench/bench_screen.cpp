// Text output, scrolling and clearing of the screen.
#include <benchmark/benchmark.h>

#include <string>

#include "console/screen.h"
#include "support/test_machine.h"

namespace {

struct Rig {
  dim::test::TestMachine machine;
  dim::Screen screen{machine};
  Rig() { screen.set_screen_mode(8); }
};

// 80 x 24 characters written one by one from the top left; the last leaves the row pending, so
// nothing scrolls.
void BM_FullScreenOfText(benchmark::State& st) {
  Rig rig;
  std::string text;
  for (int i = 0; i < 80 * 24; ++i) text += static_cast<char>('!' + i % 94);
  for (auto _ : st) {
    rig.screen.move_cursor(1, 1);
    for (char c : text) rig.screen.put_char(static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(rig.screen.state.picture.pixels.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FullScreenOfText);

// A line end on row 24: rows 1 to 24 move up one text row.
void BM_Scroll(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) {
    rig.screen.move_cursor(24, 1);
    rig.screen.put_char(13);
    benchmark::DoNotOptimize(rig.screen.state.picture.pixels.data());
  }
}
BENCHMARK(BM_Scroll);

void BM_ClearScreen(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) {
    rig.screen.clear_screen();
    benchmark::DoNotOptimize(rig.screen.state.picture.pixels.data());
  }
}
BENCHMARK(BM_ClearScreen);

}  // namespace
