// Fuzzes the whole program in-process: a key script (the game, the frame, music and drawing)
// typed into the headless machine, with the printer copy going nowhere or to a full disk.
//
// Input: one byte of settings (bit 0: the script in file form; bit 1: the printer on /dev/full;
// bit 2: a trace to /dev/null), then the script. A script that lets more than two minutes of
// program time pass by its waits is not tried: the run's length is bounded by the input.
//
// A run must end with exit status 0, 1 or 3, and 1 only when the printer could not write; its
// program time may not run away beyond its waits and the game's own music and pauses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/program.h"
#include "platform/headless/headless_machine.h"
#include "platform/scripts/key_script.h"

namespace {

constexpr double kMaxWaitSeconds = 120;
// Beyond the script's waits: the game's music and timed pauses of one run, with room to spare.
constexpr std::uint64_t kGameTicks = 600ull * 1193180 / 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return -1;
  const std::uint8_t settings = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  dim::MachineOptions options;
  try {
    options.keys = dim::parse_key_script(
        text, (settings & 1) ? dim::KeyScriptForm::File : dim::KeyScriptForm::Text);
  } catch (const dim::KeyScriptError&) {
    return -1;  // refused before the run, as the command line refuses it
  }
  double waits = 0;
  for (const auto& item : options.keys)
    if (item.kind == dim::ScriptItem::Kind::Wait) waits += item.seconds;
  if (waits > kMaxWaitSeconds) return -1;
  const bool full_printer = (settings & 2) != 0;
  options.printer = full_printer ? "/dev/full" : "/dev/null";
  if (settings & 4) options.trace_path = "/dev/null";

  dim::HeadlessMachine machine(options);
  const int status = dim::run_on(machine);
  if (status != 0 && status != 1 && status != 3) std::abort();
  if (status == 1 && !full_printer) std::abort();
  if (machine.player_clock() > dim::wait_ticks(waits) + kGameTicks) std::abort();
  return 0;
}
