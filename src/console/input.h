// The input side of the console: the number prompt with its line editor, and pauses.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "machine/cp437.h"
#include "machine/frame_services.h"
#include "machine/machine.h"

namespace dim {

class Input {
 public:
  static constexpr std::size_t kMaxEntry = 255;
  static constexpr std::size_t kGroupSize = 16;

  Input(Screen& screen, Machine& machine, FrameServices& frame);

  // Prompt, "? " when question_mark, one edited line; asks again until the line is a number.
  float ask_number(std::string_view prompt, bool question_mark);
  // One entry, ended by Enter; returns its text.
  Cp437Text edit_line();
  // Whole seconds, or until a key goes down; 0 (or out of range) waits for a key only.
  void pause(std::int32_t seconds);

 private:
  Screen& screen_;
  Machine& machine_;
  FrameServices& frame_;
};

}  // namespace dim
