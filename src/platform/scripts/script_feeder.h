// The keys of a key script handed out by its timing rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "machine/keys.h"
#include "platform/scripts/key_script.h"
#include "platform/scripts/script_stream.h"

namespace dim {

// Hands out the keys of a script by its timing rule, on a clock counted in player ticks.
//
// An untimed key happens at the next key wait: key_for_wait() gives it as the wait begins (and
// again when a key wait begins again because its key did not end it). After {Wait S}, the next
// item is due S seconds after the item before it, whatever the program waits for then: due()
// gives the keys whose moment has come.
//
// A script that arrives while the program runs (a stream) is read as it comes. The feeder waits
// for more of it only where it must know what comes next: as a key wait begins, after a {Wait S}
// (the key that follows it), and when asked to (wait_for_more); elsewhere it takes what has
// arrived. Items handed out are forgotten, so a script of any length runs in the same memory.
class ScriptFeeder {
 public:
  explicit ScriptFeeder(const std::vector<ScriptItem>& items);
  ScriptFeeder(std::shared_ptr<ScriptStream> stream, os::WaitHandle wake_fd);

  std::optional<KeyStroke> key_for_wait(std::uint64_t now);
  std::vector<KeyStroke> due(std::uint64_t now);
  // The moment of the next timed item, if the next item is timed.
  // Looking ahead reads more of a stream, which does not change what the script is: const.
  std::optional<std::uint64_t> next_due() const;
  bool exhausted() const;
  // Whether the next item is a key that waits for the next key wait.
  bool next_is_untimed_key() const;
  // Waits for more of a stream; false when nothing more can come.
  bool wait_for_more();
  bool empty() const { return items_.empty() && !stream_; }
  // Whether the last key_for_wait() was woken before the next item of a stream arrived: the key
  // of that wait may still come.
  bool key_cut_short() const { return key_cut_short_; }

 private:
  // At least n items at hand if the script has them; `block`: wait for them to arrive.
  void fill(std::size_t n, bool block) const;
  // From the front, the waits in a row and the press after them: the ticks they add and the
  // press's index; nullopt when the script ends in waits.
  std::optional<std::pair<std::uint64_t, std::size_t>> waits_before_press() const;

  // An item of the script at hand: a key, or waits in a row taken together as their ticks, so
  // that a script of nothing but waits holds one item.
  struct Item {
    ScriptItem::Kind kind;
    KeyStroke stroke;         // Press
    std::uint64_t ticks = 0;  // Wait
  };
  void append(const ScriptItem& item) const;

  mutable std::deque<Item> items_;
  mutable std::deque<ScriptItem> pulled_;         // what the stream gave, before it joins items_
  mutable std::shared_ptr<ScriptStream> stream_;  // null when all of the script is in items_
  os::WaitHandle wake_fd_ = os::kNoWaitHandle;
  std::uint64_t last_moment_ = 0;  // when the item before the next one happened
  bool key_cut_short_ = false;
};

}  // namespace dim
