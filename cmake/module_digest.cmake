# Writes the header that tells the program its desktop module: the size and the SHA-256 digest of
# the module as it was built (cmake -DMODULE=file -DHEADER=file -P module_digest.cmake). The
# header is left alone when they did not change, so that nothing is compiled again for nothing.
file(SIZE ${MODULE} size)
file(SHA256 ${MODULE} digest)
set(text "// Generated from ${MODULE} by cmake/module_digest.cmake.
#pragma once

#include <cstddef>

namespace dim {
inline constexpr std::size_t kDesktopModuleSize = ${size};
inline constexpr char kDesktopModuleSha256[] = \"${digest}\";
}  // namespace dim
")
if(EXISTS ${HEADER})
  file(READ ${HEADER} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${HEADER} "${text}")
endif()
