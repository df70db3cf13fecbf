// The compiled catalogues of the program's messages that a program carries inside itself (the
// Windows program: generated from po/ as it is built).
#pragma once

#include <span>
#include <string_view>

namespace dim::os {

struct BuiltInCatalogue {
  std::string_view language;  // as the catalogue's folder is named: "sv"
  std::string_view bytes;     // gettext's .mo format
};

std::span<const BuiltInCatalogue> built_in_catalogues();

}  // namespace dim::os
