// What the console and the notations need of the run-time frame: the event poll, the break
// ending and the printer copy. The run-time frame implements it; tests give a stand-in.
#pragma once

#include <string_view>

namespace dim {

class FrameServices {
 public:
  virtual ~FrameServices() = default;
  // Acts on the pending break, pause and printer keys; may wait (paused) or end the program.
  virtual void poll_events() = 0;
  // "*Break*" at the cursor and the end of the program. Does not return.
  [[noreturn]] virtual void break_ending() = 0;
  // Whether console text also goes to the printer.
  virtual bool printer_copy() const = 0;
  // Sends bytes to the printer; a failure is thrown as the run-time error of the device.
  virtual void print(std::string_view cp437_bytes) = 0;
};

}  // namespace dim
