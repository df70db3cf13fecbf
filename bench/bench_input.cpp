// The number prompt's costs: converting an entry (typical ones, and ones at the far ends of the
// exponent's range), and the line editor per key typed and per group of 16 keys typed ahead.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "console/input.h"
#include "console/parse_number.h"
#include "console/screen.h"
#include "support/test_frame.h"
#include "support/test_machine.h"

namespace dim {
namespace {

constexpr std::array<std::string_view, 8> kEntries = {
    "1", " 3", "1.0000001", "&HFFFF", "3.4028234e38", "1 . 5", "abc", "1e39",
};

void BM_ParseNumber(benchmark::State& state) {
  for (auto _ : state)
    for (std::string_view e : kEntries) benchmark::DoNotOptimize(parse_number(e));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kEntries.size()));
}
BENCHMARK(BM_ParseNumber);

// 18 digits at the far ends of the exponent's range, where the conversion does the most work.
constexpr std::array<std::string_view, 4> kFarEntries = {
    "1.23456789012345678e-345",
    "9.87654321098765432e-300",
    "1.23456789012345678e300",
    "4.94065645841246544e-324",
};

void BM_ParseNumberFarExponents(benchmark::State& state) {
  for (auto _ : state)
    for (std::string_view e : kFarEntries) benchmark::DoNotOptimize(parse_number(e));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFarEntries.size()));
}
BENCHMARK(BM_ParseNumberFarExponents);

struct Prompt {
  test::TestMachine machine;
  Screen screen{machine};
  test::TestFrame frame{machine};
  Input input{screen, machine, frame};
  Prompt() { screen.set_screen_mode(8); }
};

constexpr std::string_view kSixteen = "1234567890abcdef";

// One key a wait, as a player types: each key is read, put in and redrawn on its own.
void BM_EditLinePerKey(benchmark::State& state) {
  Prompt p;
  for (auto _ : state) {
    p.screen.move_cursor(1, 1);
    p.machine.waits.clear();  // the test machine records every wait
    p.machine.type(kSixteen);
    p.machine.type(Key::Enter);
    benchmark::DoNotOptimize(p.input.edit_line());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSixteen.size() + 1));
}
BENCHMARK(BM_EditLinePerKey);

// Sixteen keys already waiting: read one by one, put in and redrawn as one group.
void BM_EditLineTypedAheadGroup(benchmark::State& state) {
  Prompt p;
  for (auto _ : state) {
    p.screen.move_cursor(1, 1);
    p.machine.waits.clear();  // the test machine records every wait
    p.machine.type_ahead(kSixteen);
    p.machine.type(Key::Enter);
    benchmark::DoNotOptimize(p.input.edit_line());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EditLineTypedAheadGroup);

}  // namespace
}  // namespace dim
