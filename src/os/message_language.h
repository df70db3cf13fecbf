// Which of the program's catalogues its messages come from, chosen as gettext chooses: for a
// system whose C library does not (the Windows program).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace dim::os {

// The locale for messages is the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, else `user_language` (the system's choice for the user, as "sv_SE"). The "C" or
// "POSIX" locale is English; any other is LANGUAGE's list where that is set (sv:en), else the
// locale itself, and the first entry of it that one of `catalogues` (as "sv") serves wins. An
// entry "C" in the list, or none served, is English. `variable` gives the value of the
// environment's variable, nullptr when it is not set. The catalogue's name; empty for English.
std::string message_language(const std::function<const char*(const char*)>& variable,
                             std::string_view user_language,
                             std::span<const std::string_view> catalogues);

}  // namespace dim::os
