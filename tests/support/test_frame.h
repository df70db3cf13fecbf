// A stand-in for the run-time frame in unit tests.
#pragma once

#include <string>

#include "frame/errors.h"
#include "frame/events.h"
#include "frame/platform.h"

namespace dim::test {

class TestFrame : public Frame {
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
