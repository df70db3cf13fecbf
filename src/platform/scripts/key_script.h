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

// Reads a key script a piece at a time, as its text arrives: feed() the text, and next() gives
// each item once the whole of it is there; finish() at the end of the text. The text kept is only
// what the next item needs, so a script of any length reads in the same memory.
class KeyScriptReader {
 public:
  explicit KeyScriptReader(KeyScriptForm form);
  void feed(std::string_view utf8);
  void finish() { finished_ = true; }
  // The next item; std::nullopt when more text is needed, or at the end. Throws KeyScriptError,
  // naming the place in the whole text.
  std::optional<ScriptItem> next();

  // A brace open this long is not closed by anything that arrives later: no name is this long.
  static constexpr std::size_t kLongestBraces = 4096;

 private:
  KeyScriptForm form_;
  std::string text_;  // what has arrived and is not read yet, from pos_
  std::size_t pos_ = 0;
  std::size_t offset_ = 0;  // bytes of the text before text_
  bool line_start_ = true;
  bool in_comment_ = false;
  bool finished_ = false;
};

// Player ticks of a {Wait S}: round(S x 1193180 / 2048).
std::uint64_t wait_ticks(double seconds);

// The strokes of one press of `key`, in the order they happen: the modifier keys of its `mods`
// go down (Ctrl, Alt, Shift), the key goes down and up, the modifiers come up again in reverse.
std::vector<KeyStroke> press_strokes(const KeyStroke& key);

}  // namespace dim
