// A Windows error code whose words are UTF-8, as every text of the program is: the C++ library's
// own category gives them in the ANSI code page (Åtkomst nekad in Windows-1252 on a Swedish
// Windows), which a message in UTF-8 cannot carry.
#pragma once

#include <system_error>

namespace dim::os {

// `code` as GetLastError() gives it; it compares with std::errc as the library's would.
std::error_code windows_error(unsigned long code);

}  // namespace dim::os
