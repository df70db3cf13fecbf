// Code page 437 <-> Unicode. Texts of the program are code page 437, one byte a character; the
// trace, the printer, the terminal and key input speak UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dim {

using Cp437Text = std::string;  // one byte a character, code page 437

char32_t unicode_of(std::uint8_t cp437);
std::optional<std::uint8_t> cp437_of(char32_t unicode);

std::string utf8_from_cp437(std::string_view cp437);
// Every character that code page 437 has; others become '?'.
Cp437Text cp437_from_utf8(std::string_view utf8);

// Decodes one UTF-8 sequence from `s` at `pos`, advancing it; nullopt on a malformed sequence.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

}  // namespace dim
