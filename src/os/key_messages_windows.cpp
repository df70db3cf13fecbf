/*
 * Tests the virtual key first and then the kind of message; a held key repeats WM_KEYDOWN, so
 * several Downs can precede one Up.
 */
#include <windows.h>

#include "os/key_messages.h"

namespace dim::os {

CancelKey cancel_key_message(unsigned message, std::uint64_t w_param) {
  if (w_param != VK_CANCEL) return CancelKey::None;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return CancelKey::Down;
    case WM_KEYUP:
    case WM_SYSKEYUP: return CancelKey::Up;
    default: return CancelKey::None;
  }
}

}  // namespace dim::os
