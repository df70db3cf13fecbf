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

// The C++ library's standard output and error, which carry the program's own messages in UTF-8,
// written so that the user reads them: on Windows a console is given the characters, whatever
// its code page, while a file or a pipe gets the UTF-8 itself; elsewhere their bytes are in the
// locale's character set already (the catalogue converts them). Once, before they are used.
void write_standard_text_as_characters();

}  // namespace dim::os
