// The key-script language: keys typed into the program, and its timing rule.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/platform.h"

namespace dim {

struct ScriptItem {
  enum class Kind : std::uint8_t { Press, Wait };
  Kind kind = Kind::Press;
  // Press: the key, with the modifiers held around it (typed as down then up).
  KeyStroke stroke;
  // Wait: seconds of program time.
  double seconds = 0;
};

struct KeyScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a script given in UTF-8. In file form, line breaks are not keys and lines starting with
// '#' are comments. Throws KeyScriptError naming what is wrong.
std::vector<ScriptItem> parse_key_script(std::string_view utf8, bool file_form);

// Player ticks of a {Wait S}: round(S x 1193180 / 2048).
std::uint64_t wait_ticks(double seconds);

// The strokes of one press of `key`, in the order they happen: the modifier keys of its `mods`
// go down (Ctrl, Alt, Shift), the key goes down and up, the modifiers come up again in reverse.
std::vector<KeyStroke> press_strokes(const KeyStroke& key);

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
