// Turning the raster into the window's frame, at the window scales 2 and 3.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "console/screen.h"
#include "platform/sdl/frame_image.h"

namespace {

dim::Picture busy_picture() {
  dim::Picture p;
  p.colours = dim::kStandardColours;
  std::mt19937 rng(1);
  for (auto& px : p.pixels) px = static_cast<std::uint8_t>(rng() % 16);
  return p;
}

void BM_RasterToWindowFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const dim::FrameLayout layout = dim::frame_layout(n * dim::kScreenWidth, n * 480);
  const dim::Picture picture = busy_picture();
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(layout.frame_width()) *
                                   static_cast<std::size_t>(layout.frame_height()));
  for (auto _ : state) {
    dim::render_frame(picture, layout.scale_x, layout.scale_y, frame.data(),
                      static_cast<std::size_t>(layout.frame_width()));
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["frame_w"] = layout.frame_width();
  state.counters["frame_h"] = layout.frame_height();
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_RasterToWindowFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
