// The system's Cancel key (what Ctrl+Pause and Ctrl+Scroll Lock type) told apart from the key
// SDL makes of it. SDL names a key by the scan code it comes with, and under Wine Ctrl+Pause
// comes with Num Lock's, which would make it Ctrl+Num Lock, the pause key; the system's own key
// message still says Cancel. Where the system has such messages, an event of `event_type` (its
// `user.code` 1 for the press, 0 for the release) is pushed just before SDL's key event of each
// Cancel key message; elsewhere the watch does nothing.
#pragma once

#include <cstdint>

namespace dim {

class CancelKeyWatch {
 public:
  explicit CancelKeyWatch(std::uint32_t event_type);  // 0: no watch
  ~CancelKeyWatch();  // NOLINT(performance-trivially-destructible): the Windows form unhooks
  CancelKeyWatch(const CancelKeyWatch&) = delete;
  CancelKeyWatch& operator=(const CancelKeyWatch&) = delete;

 private:
  std::uint32_t event_type_;
};

}  // namespace dim
