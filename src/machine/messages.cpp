/*
 * Finds message texts in one fixed table that holds two kinds of key. message_text turns a code
 * from 1 to 255 into 0x1000 plus the code and leaves other codes as they are, then find scans the
 * rows in order. A key without a row gives an empty view, which message_text replaces with the
 * kUnprintable text. The views point at string literals, so they stay valid for the whole run.
 */
#include "machine/messages.h"

#include <array>
#include <cstdint>

namespace dim {

namespace {

struct Message {
  std::uint16_t number;  // run-time errors under 1000h + number, special messages as they are
  std::string_view text;
};

// The rows this program can raise or write.
// clang-format off
constexpr std::array kMessages{
    Message{0x1000 + err::kIllegalFunctionCall, "Illegal function call"},
    Message{0x1000 + err::kOverflow, "Overflow"},
    Message{0x1000 + err::kOutOfMemory, "Out of memory"},
    Message{0x1000 + err::kDivisionByZero, "Division by zero"},
    Message{0x1000 + err::kTypeMismatch, "Type mismatch"},
    Message{0x1000 + err::kDeviceTimeout, "Device timeout"},
    Message{0x1000 + err::kDeviceFault, "Device fault"},
    Message{0x1000 + err::kOutOfPaper, "Out of paper"},
    Message{0x1000 + err::kDeviceIoError, "Device I/O error"},
    Message{0x1000 + err::kDeviceUnavailable, "Device unavailable"},
    Message{0x1000 + err::kPermissionDenied, "Permission denied"},
    Message{0x1000 + err::kDiskNotReady, "Disk not ready"},
    Message{0x1000 + err::kDiskMediaError, "Disk-media error"},
    Message{0x1000 + err::kUnprintable, "Unprintable error"},
    Message{err::kRedoFromStart, "Redo from start"},
    Message{err::kHitAnyKey, "Hit any key to return to system"},
    Message{err::kIn, " in "},
    Message{err::kOf, " of "},
    Message{err::kLine, "line "},
    Message{err::kModule, "module "},
    Message{err::kAtAddress, " at address "},
    Message{err::kBreak, "*Break*"},
    Message{err::kOutOfStackSpace, "Out of stack space"},
    Message{err::kNoLineNumber, "No line number in "},
    Message{err::kRequiresDos, "Requires DOS 2.10 or later"},
    Message{err::kStartupOutOfMemory, "Out of memory"},
    Message{err::kArenaError, "DOS memory-arena error"},
    Message{err::kFarHeapCorrupt, "Far heap corrupt"},
};
// clang-format on

std::string_view find(std::uint16_t number) {
  for (const auto& m : kMessages)
    if (m.number == number) return m.text;
  return {};
}

}  // namespace

std::string_view message_text(ErrorCode code) {
  // Code 200 becomes key 0x10C8, while 0 and codes above 255 are looked up unchanged.
  const std::uint16_t key =
      code >= 1 && code <= 255 ? static_cast<std::uint16_t>(0x1000 + code) : code;
  const std::string_view text = find(key);
  // Special codes without a row end here too. The kUnprintable row must stay in the table, or the
  // result would be empty.
  return text.empty() ? find(0x1000 + err::kUnprintable) : text;
}

}  // namespace dim
