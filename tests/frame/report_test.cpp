// The format of an error report, one case per row of the format.
#include <gtest/gtest.h>

#include "frame/run_frame.h"
#include "machine/messages.h"

// clang-format off
namespace dim {
namespace {

const std::vector<Label> kLabels = {{4, 10}, {3, 20}, {2, 30}, {9, 40}, {60, 50}, {120, 60}};

TEST(ErrorReport, Rows) {
  struct Case {
    ErrorCode code;
    std::size_t position;
    std::string expected;
  } cases[] = {
      // Before the first label: no line number.
      {err::kIllegalFunctionCall, 0, "Illegal function call in line No line number in module BRUM100  at address 1A2F:0010"},
      // After label 120, and exactly at a label's first step.
      {err::kIllegalFunctionCall, 75, "Illegal function call in line 120 of module BRUM100  at address 1A2F:013C"},
      {err::kTypeMismatch, 40, "Type mismatch in line 9 of module BRUM100  at address 1A2F:00B0"},
      {err::kOutOfPaper, 12, "Out of paper in line 4 of module BRUM100  at address 1A2F:0040"},
      // A number without a text of its own.
      {99, 12, "Unprintable error in line 4 of module BRUM100  at address 1A2F:0040"},
      {err::kOutOfStackSpace, 55, "Out of stack space in line 60 of module BRUM100  at address 1A2F:00EC"},
      // Start-up failures: the message alone.
      {err::kRequiresDos, 0, "Requires DOS 2.10 or later"},
      {err::kStartupOutOfMemory, 0, "Out of memory"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_report(c.code, c.position, kLabels), c.expected);
}
// clang-format on

// clang-format off
TEST(ErrorReport, TwoLabelsAtOnePositionNameTheLarger) {
  EXPECT_EQ(error_report(5, 7, {{10, 5}, {30, 5}, {20, 5}}),
            "Illegal function call in line 30 of module BRUM100  at address 1A2F:002C");
}
// clang-format on

TEST(MessageTable, TextsOfEveryRaisedError) {
  EXPECT_EQ(message_text(5), "Illegal function call");
  EXPECT_EQ(message_text(6), "Overflow");
  EXPECT_EQ(message_text(7), "Out of memory");
  EXPECT_EQ(message_text(57), "Device I/O error");
  EXPECT_EQ(message_text(68), "Device unavailable");
  EXPECT_EQ(message_text(70), "Permission denied");
  EXPECT_EQ(message_text(0x8000), "Redo from start");
  EXPECT_EQ(message_text(0x8007), "Hit any key to return to system");
  EXPECT_EQ(message_text(0x800D), "*Break*");
  EXPECT_EQ(message_text(1), "Unprintable error");
  EXPECT_EQ(message_text(0x8123), "Unprintable error");
}

}  // namespace
}  // namespace dim
