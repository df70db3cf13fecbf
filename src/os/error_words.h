// The system's words for an error that the C++ library's own calls gave (std::filesystem), in
// UTF-8 as the program's messages are.
#pragma once

#include <system_error>

namespace dim::os {

// The same error, comparing as before; on Windows one of the system's own category gets words
// of Windows in UTF-8 rather than in the ANSI code page.
std::error_code in_own_words(const std::error_code& error);

}  // namespace dim::os
