// Fuzzes drawing strings on the screen of mode 8: any text may fail with a run-time error,
// nothing else may happen, and the pen stays a 16-bit point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/screen.h"
#include "machine/errors.h"
#include "notation/draw.h"
#include "support/test_machine.h"
#include "variables.h"

namespace {
const dim::fuzz::Variables& variables() {
  static const dim::fuzz::Variables v(false);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  const auto& vars = variables();
  const dim::Cp437Text text = vars.expand(data, size);

  dim::test::TestMachine machine;
  dim::Screen screen(machine);
  screen.set_screen_mode(8);
  for (int pass = 0; pass < 2; ++pass) {  // the second starts from the state the first left
    try {
      dim::draw_path(screen, vars.table, text);
    } catch (const dim::RuntimeError&) {}
    if (screen.state.draw.blind_next || screen.state.draw.keep_pen_next) std::abort();
  }
  return 0;
}
