/*
 * Joins a script's feeder to the machine: the feeder decides which keys come at a given tick, and
 * each is delivered as its full run of strokes, down and up.
 */
#include "platform/scripts/script_keys.h"

#include <utility>

namespace dim {

namespace {

ScriptFeeder make_feeder(const std::vector<ScriptItem>& keys, std::shared_ptr<ScriptStream> stream,
                         os::WaitHandle wake_fd) {
  if (stream) return ScriptFeeder(std::move(stream), wake_fd);
  return ScriptFeeder(keys);
}

}  // namespace

// given_ is declared before feeder_ and so is set first, while `stream` still holds its pointer;
// in the other order the move would leave it null here.
ScriptKeys::ScriptKeys(const std::vector<ScriptItem>& keys, std::shared_ptr<ScriptStream> stream,
                       os::WaitHandle wake_fd)
    : given_(!keys.empty() || stream != nullptr),
      feeder_(make_feeder(keys, std::move(stream), wake_fd)) {}

bool ScriptKeys::type_key_for_wait(Machine& machine, std::uint64_t now) {
  const auto key = feeder_.key_for_wait(now);
  if (key) press_key(machine, *key);
  return key.has_value();
}

bool ScriptKeys::type_due(Machine& machine, std::uint64_t now) {
  const auto keys = feeder_.due(now);
  for (const KeyStroke& k : keys) press_key(machine, k);
  return !keys.empty();
}

void press_key(Machine& machine, const KeyStroke& key) {
  for (const KeyStroke& s : press_strokes(key)) machine.deliver(s);
}

}  // namespace dim
