// JSON texts for the trace.
#pragma once

#include <string>
#include <string_view>

namespace dim {

// A JSON string literal of a UTF-8 text, quotes included.
std::string json_string(std::string_view utf8);
// The shortest decimal text that reads back as the same float ("1", "1.0000001", "3.4028235e+38").
std::string json_number(float value);
// The same text as std::to_chars gives for a finite float, by printf and strtof: for libraries
// that lack floating-point to_chars.
std::string shortest_float_text(float value);

}  // namespace dim
