// Drawing strings: the key picture of the victory, and a flood fill of the whole screen.
#include <benchmark/benchmark.h>

#include "console/screen.h"
#include "notation/draw.h"
#include "support/test_machine.h"

namespace {

struct Rig {
  dim::test::TestMachine machine;
  dim::Screen screen{machine};
  dim::VariableTable vars;
  Rig() { screen.set_screen_mode(8); }
};

constexpr const char* kKeyPicture =
    "r50f20r20e20u20h20l20g20l50l150d10l10u10l5d6l4u6l5d30r15u10r5d10r5u5r20d5r5u20r5d20r30u10r89"
    "u20d10r70u10d20r10u20l10";

void BM_KeyPicture(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) {
    rig.screen.state.pen_x = 320;
    rig.screen.state.pen_y = 100;
    dim::draw_path(rig.screen, rig.vars, kKeyPicture);
    benchmark::DoNotOptimize(rig.screen.state.picture.pixels.data());
  }
}
BENCHMARK(BM_KeyPicture);

// Every pixel of a blank screen; the colour alternates so that each fill changes every pixel.
void BM_FillWholeScreen(benchmark::State& st) {
  Rig rig;
  bool odd = false;
  for (auto _ : st) {
    dim::draw_path(rig.screen, rig.vars, odd ? "P1,15" : "P2,15");
    odd = !odd;
    benchmark::DoNotOptimize(rig.screen.state.picture.pixels.data());
  }
  st.SetItemsProcessed(st.iterations() * dim::kScreenWidth * dim::kScreenHeight);
}
BENCHMARK(BM_FillWholeScreen);

}  // namespace
