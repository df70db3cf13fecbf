// The keys of a key script handed out by its timing rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/keys.h"
#include "platform/parts/key_script.h"

namespace dim {

// Hands out the keys of a script by its timing rule, on a clock counted in player ticks.
//
// An untimed key happens at the next key wait: key_for_wait() gives it as the wait begins (and
// again when a key wait begins again because its key did not end it). After {Wait S}, the next
// item is due S seconds after the item before it, whatever the program waits for then: due()
// gives the keys whose moment has come.
class ScriptFeeder {
 public:
  explicit ScriptFeeder(std::vector<ScriptItem> items);

  std::optional<KeyStroke> key_for_wait(std::uint64_t now);
  std::vector<KeyStroke> due(std::uint64_t now);
  // The moment of the next timed item, if the next item is timed.
  std::optional<std::uint64_t> next_due() const;
  bool exhausted() const;
  // Whether the next item is a key that waits for the next key wait.
  bool next_is_untimed_key() const;

 private:
  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
  std::uint64_t last_moment_ = 0;  // when the item before the next one happened
};

}  // namespace dim
