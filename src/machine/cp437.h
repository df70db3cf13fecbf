// Code page 437 <-> Unicode. Texts of the program are code page 437, one byte a character; the
// trace, the printer, the terminal and key input speak UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dim {

using Cp437Text = std::string;  // one byte a character, code page 437

// The character a code shows on the screen: the symbols for 01h-1Fh and 7Fh, a blank for 00h.
char32_t unicode_of(std::uint8_t cp437);
// ASCII, controls included, maps to itself; nullopt for a character the code page lacks.
std::optional<std::uint8_t> cp437_of(char32_t unicode);

// Tab, line feed and carriage return stay controls; every other code becomes its character.
std::string utf8_from_cp437(std::string_view cp437);
// Every character that code page 437 has; others become '?'.
Cp437Text cp437_from_utf8(std::string_view utf8);

// Decodes one UTF-8 sequence from `s` at `pos`, advancing it; nullopt on a malformed sequence
// (`pos` then moves on by one byte) and at the end of `s`.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& pos);
// Writes `c` in UTF-8; a surrogate or a value above U+10FFFF as U+FFFD.
void append_utf8(std::string& out, char32_t c);

}  // namespace dim
