// The key-script language: keys typed into the program, and its timing rule.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keys.h"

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
enum class KeyScriptForm : bool { Text, File };
std::vector<ScriptItem> parse_key_script(std::string_view utf8, KeyScriptForm form);

// Player ticks of a {Wait S}: round(S x 1193180 / 2048).
std::uint64_t wait_ticks(double seconds);

// The strokes of one press of `key`, in the order they happen: the modifier keys of its `mods`
// go down (Ctrl, Alt, Shift), the key goes down and up, the modifiers come up again in reverse.
std::vector<KeyStroke> press_strokes(const KeyStroke& key);

}  // namespace dim
