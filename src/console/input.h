// The input side of the console: the number prompt with its line editor, the conversion of an
// entry into a Single, and pauses.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/cp437.h"
#include "console/screen.h"
#include "frame/events.h"
#include "frame/platform.h"

namespace dim {

struct ParsedNumber {
  enum class Outcome : std::uint8_t { Value, RedoFromStart, Overflow, TypeMismatch };
  Outcome outcome = Outcome::Value;
  float value = 0.0f;  // when outcome is Value
};

// The seven steps of reading a number from an entry.
ParsedNumber parse_number(std::string_view cp437);

class Input {
 public:
  static constexpr std::size_t kMaxEntry = 255;
  static constexpr std::size_t kGroupSize = 16;

  Input(Screen& screen, Machine& machine, Frame& frame);

  // Prompt, "? " when question_mark, one edited line; asks again until the line is a number.
  float ask_number(std::string_view prompt, bool question_mark);
  // One entry, ended by Enter; returns its text.
  Cp437Text edit_line();
  // Whole seconds, or until a key goes down; 0 (or out of range) waits for a key only.
  void pause(std::int32_t seconds);

 private:
  Screen& screen_;
  Machine& machine_;
  Frame& frame_;
};

}  // namespace dim
