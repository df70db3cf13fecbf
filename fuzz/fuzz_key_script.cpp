// Fuzzes the key-script reader in both forms; a KeyScriptError is the only way to refuse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/scripts/key_script.h"
#include "platform/scripts/script_feeder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool file_form : {false, true}) {
    try {
      const auto items = dim::parse_key_script(
          text, file_form ? dim::KeyScriptForm::File : dim::KeyScriptForm::Text);
      for (const auto& item : items) {
        if (item.kind == dim::ScriptItem::Kind::Wait) {
          if (!std::isfinite(item.seconds) || item.seconds < 0) std::abort();
          (void)dim::wait_ticks(item.seconds);
        } else {
          (void)dim::press_strokes(item.stroke);
        }
      }
      // Hand the keys out as a run would, so the feeder sees every parsed script too.
      dim::ScriptFeeder feeder(items);
      std::uint64_t now = 0;
      for (std::size_t guard = 0; !feeder.exhausted() && guard < 4 * items.size() + 4; ++guard) {
        if (feeder.next_is_untimed_key()) {
          (void)feeder.key_for_wait(now);
        } else if (const auto due = feeder.next_due()) {
          now = *due > now ? *due : now;
          (void)feeder.due(now);
        } else {
          (void)feeder.due(now);
        }
      }
    } catch (const dim::KeyScriptError&) {}
  }
  return 0;
}
