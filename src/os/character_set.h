// The character set the user's locale writes text in (LC_ALL, LC_CTYPE, LANG), as far as a
// terminal's output needs it.
#pragma once

#include <cstdint>

namespace dim::os {

enum class CharacterSet : std::uint8_t {
  Utf8,
  Latin1,  // ISO 8859-1
  Latin9,  // ISO 8859-15: Latin-1 with eight places given other letters
  Ascii,   // anything else, the C locale among them
};

// Read afresh, without changing the program's own locale.
CharacterSet locale_character_set();

}  // namespace dim::os
