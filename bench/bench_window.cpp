// Turning the raster into the window's image, at the window scales 2 and 3.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "console/screen.h"
#include "platform/sdl/window_image.h"

namespace {

// Random colours leave few runs of equal neighbours, and the fixed seed gives the same pixels on
// each run, so timings stay comparable.
dim::Picture busy_picture() {
  dim::Picture p;
  p.colours = dim::kStandardColours;
  std::mt19937 rng(1);
  for (auto& px : p.pixels) px = static_cast<std::uint8_t>(rng() % 16);
  return p;
}

void BM_RasterToWindowImage(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // For n = 2 the window is twice kScreenWidth wide and 960 high; the layout, not n, then sets the
  // scales and the image size.
  const dim::WindowLayout layout = dim::window_layout(n * dim::kScreenWidth, n * 480);
  const dim::Picture picture = busy_picture();
  std::vector<std::uint32_t> image(static_cast<std::size_t>(layout.image_width()) *
                                   static_cast<std::size_t>(layout.image_height()));
  for (auto _ : state) {
    dim::render_window_image(picture, layout.scale_x, layout.scale_y, image.data(),
                             static_cast<std::size_t>(layout.image_width()));
    benchmark::DoNotOptimize(image.data());
    // With the pointer escaped above, this makes the compiler treat the pixels as read, so it
    // can't drop the writes.
    benchmark::ClobberMemory();
  }
  state.counters["image_w"] = layout.image_width();
  state.counters["image_h"] = layout.image_height();
  // kIsRate divides the count by the elapsed time.
  state.counters["images_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Counts bytes of the finished image, four a pixel, not of the raster.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size() * sizeof(std::uint32_t)));
}
BENCHMARK(BM_RasterToWindowImage)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
