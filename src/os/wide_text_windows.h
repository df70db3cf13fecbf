// UTF-8, as the program keeps its text and paths, to and from the UTF-16 of the Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace dim::os {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace dim::os
