// A stand-in for the run-time frame in unit tests.
#pragma once

#include <string>

#include "machine/errors.h"
#include "machine/frame_services.h"
#include "machine/machine.h"

namespace dim::test {

// Counts event polls, turns a break into a thrown ProgramEnd, and forwards printing to the
// machine, throwing its error code as a RuntimeError. The machine is held by reference and must
// outlive the frame.
class TestFrame : public FrameServices {
 public:
  explicit TestFrame(Machine& m) : machine_(m) {}
  int polls = 0;
  bool copy = false;
  void poll_events() override { ++polls; }
  [[noreturn]] void break_ending() override { throw ProgramEnd{err::kBreak}; }
  bool printer_copy() const override { return copy; }
  void print(std::string_view bytes) override {
    if (auto e = machine_.printer_write(bytes)) throw RuntimeError(e);
  }

 private:
  Machine& machine_;
};

}  // namespace dim::test
