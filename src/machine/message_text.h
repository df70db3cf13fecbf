// Text that a message repeats from outside (an argument, a line of a file, a key script): never
// more than a line's worth, however long what it came from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dim {

// `text` as a message may repeat it: at most `longest` characters (a UTF-8 sequence is one and
// is never split), then an ellipsis.
std::string cut_for_message(std::string_view text, std::size_t longest = 60);

}  // namespace dim
