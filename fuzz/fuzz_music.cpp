// Fuzzes music strings on the test machine: any text may fail with a run-time error, and the
// test machine stops a wait that nothing can end; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "machine/errors.h"
#include "notation/music.h"
#include "support/test_frame.h"
#include "support/test_machine.h"
#include "variables.h"

namespace {
const dim::fuzz::Variables& variables() {
  static const dim::fuzz::Variables v(true);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;  // long strings only play for longer
  const auto& vars = variables();
  const dim::Cp437Text text = vars.expand(data, size);

  dim::test::TestMachine machine;
  dim::test::TestFrame frame(machine);
  dim::Player player(machine);
  dim::Music music(machine, player, frame, vars.table);
  // The second string starts from the settings and the queue the first one left, also when the
  // first one failed half-way.
  for (int pass = 0; pass < 2; ++pass) {
    try {
      music.play_music(text);
    } catch (const dim::RuntimeError&) {
    } catch (const dim::MachineStop&) {}
    if (player.entries_queued() > dim::Player::kCapacity) std::abort();
  }
  // Whatever is left plays to its end.
  for (std::uint64_t guard = 0; machine.player_clock_running(); ++guard) {
    if (guard > 100'000'000) std::abort();  // a player that never stops
    machine.sleep(std::nullopt);
  }
  return 0;
}
