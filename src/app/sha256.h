// The SHA-256 digest, to know the desktop module for the one this program was built with.
#pragma once

#include <string>
#include <string_view>

namespace dim {

// The digest of `bytes` in lower-case hexadecimal, 64 characters.
std::string sha256_hex(std::string_view bytes);

}  // namespace dim
