// Run-time errors are numbers. An operation that fails throws RuntimeError with its code; the
// scene runner, which knows the running step, turns it into the report. Every ending of the
// program (normal end, break, error report) unwinds to main as ProgramEnd, so that it passes the
// end sequence; a machine that must stop the run itself throws MachineStop.
#pragma once

#include <cstdint>
#include <exception>

namespace dim {

using ErrorCode = std::uint16_t;

namespace err {
// Run-time errors (looked up in the message table under 1000h + number).
inline constexpr ErrorCode kIllegalFunctionCall = 5;
inline constexpr ErrorCode kOverflow = 6;
inline constexpr ErrorCode kOutOfMemory = 7;
inline constexpr ErrorCode kDivisionByZero = 11;
inline constexpr ErrorCode kTypeMismatch = 13;
inline constexpr ErrorCode kDeviceTimeout = 24;
inline constexpr ErrorCode kDeviceFault = 25;
inline constexpr ErrorCode kOutOfPaper = 27;
inline constexpr ErrorCode kDeviceIoError = 57;
inline constexpr ErrorCode kDeviceUnavailable = 68;
inline constexpr ErrorCode kPermissionDenied = 70;
inline constexpr ErrorCode kDiskNotReady = 71;
inline constexpr ErrorCode kDiskMediaError = 72;
inline constexpr ErrorCode kUnprintable = 255;
// Special messages.
inline constexpr ErrorCode kRedoFromStart = 0x8000;
inline constexpr ErrorCode kHitAnyKey = 0x8007;
inline constexpr ErrorCode kIn = 0x8008;
inline constexpr ErrorCode kOf = 0x8009;
inline constexpr ErrorCode kLine = 0x800A;
inline constexpr ErrorCode kModule = 0x800B;
inline constexpr ErrorCode kAtAddress = 0x800C;
inline constexpr ErrorCode kBreak = 0x800D;
inline constexpr ErrorCode kOutOfStackSpace = 0x9007;
inline constexpr ErrorCode kNoLineNumber = 0x9400;
inline constexpr ErrorCode kRequiresDos = 0x9800;
inline constexpr ErrorCode kStartupOutOfMemory = 0x9802;
inline constexpr ErrorCode kArenaError = 0x9803;
inline constexpr ErrorCode kFarHeapCorrupt = 0x9804;
inline constexpr ErrorCode kFirstStartupFailure = 0x9800;
}  // namespace err

struct RuntimeError : std::exception {
  explicit RuntimeError(ErrorCode c) : code(c) {}
  ErrorCode code;
  const char* what() const noexcept override { return "run-time error"; }
};

struct ProgramEnd {
  ErrorCode code;  // 0 normal end, 800Dh break, else the reported error
};

// The machine stops the run itself (a key script that ran out while only a key could end the
// wait). Caught in main; the run ends with `exit_status`.
struct MachineStop {
  int exit_status;
  const char* message;
};

}  // namespace dim
