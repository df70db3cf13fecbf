// The window's part of a wake-up of the program's thread (os/wakeup.h): while a window is open,
// a wake also pushes an event into its queue, so that its event wait ends too.
#pragma once

#include <atomic>
#include <cstdint>

namespace dim {

class WindowWakeEvent {
 public:
  // The SDL event type a wake pushes (0: none, no window is open, or its display is lost).
  void set(std::uint32_t type) { type_ = type; }
  // From any thread.
  void push() const;

 private:
  std::atomic<std::uint32_t> type_{0};
};

}  // namespace dim
