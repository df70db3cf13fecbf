// The key script typed into a machine: the keys its feeder hands out, pressed at their moments.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "platform/scripts/key_script.h"
#include "platform/scripts/script_feeder.h"
#include "platform/scripts/script_stream.h"

namespace dim {

class ScriptKeys {
 public:
  // The script given whole (`keys`) or as it arrives (`stream`, then `keys` is empty); neither:
  // no script. `wake_fd` ends a wait for more of a streamed script (kNoWaitHandle: none).
  ScriptKeys(const std::vector<ScriptItem>& keys, std::shared_ptr<ScriptStream> stream,
             os::WaitHandle wake_fd = os::kNoWaitHandle);

  // Types into `machine` at player tick `now` the key that the key wait beginning now gets;
  // true if there was one.
  bool type_key_for_wait(Machine& machine, std::uint64_t now);
  // Types the timed keys whose moment has come; true if there were any.
  bool type_due(Machine& machine, std::uint64_t now);

  bool given() const { return given_; }  // a script was given at all
  // The script's timing (see ScriptFeeder).
  std::optional<std::uint64_t> next_due() const { return feeder_.next_due(); }
  bool exhausted() const { return feeder_.exhausted(); }
  bool next_is_untimed_key() const { return feeder_.next_is_untimed_key(); }
  bool wait_for_more() { return feeder_.wait_for_more(); }
  bool key_cut_short() const { return feeder_.key_cut_short(); }

 private:
  bool given_;
  ScriptFeeder feeder_;
};

// One press of a key: its strokes down and up, with the modifiers held around it.
void press_key(Machine& machine, const KeyStroke& key);

}  // namespace dim
