// The three texts of the game that are its publisher's to choose.
#pragma once

#include <string_view>

namespace dim::publisher {

// The web site shown in the farewell, on the info screen, in a death and in the victory.
inline constexpr std::string_view site_address = "www.dimmelborg.example";
// The mail address shown in the farewell.
inline constexpr std::string_view contact_address = "spel@dimmelborg.example";
// The credit: two lines on the title screen, joined into one line under the menu.
inline constexpr std::string_view author_credit_first = "ett spel av Dimmelborgs spelverkstad";
inline constexpr std::string_view author_credit_second = "(c) 2001";

}  // namespace dim::publisher
