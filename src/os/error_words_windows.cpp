/*
 * Rebuilds system-category errors from their number through windows_error(); other categories pass
 * unchanged.
 */
#include "os/error_words.h"

#include "os/system_error_windows.h"

namespace dim::os {

std::error_code in_own_words(const std::error_code& error) {
  if (error.category() != std::system_category()) return error;
  return windows_error(static_cast<unsigned long>(error.value()));
}

}  // namespace dim::os
