// What both machines record the same way: the trace, the pictures of the screen, the printer.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "frame/platform.h"

namespace dim {

// The event trace, JSON Lines. Thread-safe (tones come from the sound thread on the desktop).
class Trace {
 public:
  explicit Trace(const std::string& path);  // "-": standard error; throws std::runtime_error
  ~Trace();
  void wait(std::uint64_t t, WaitFor what, const Picture& screen);
  void entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
             std::string_view rejection);
  void tone(std::uint64_t t, std::uint8_t kind, std::uint16_t ticks, std::uint16_t divisor);
  void speaker_off(std::uint64_t t);
  void bell(std::uint64_t t);
  void end(std::uint64_t t, std::uint16_t code);
};

// A 640x200 indexed-colour PNG of the screen.
bool write_png(const std::string& path, const Picture& screen);

// DIR/0001.png, DIR/0002.png, ...
class ScreenShots {
 public:
  explicit ScreenShots(std::string dir);  // creates DIR if missing; throws std::runtime_error
  void shot(const Picture& screen);
};

// The printer of the printer copy: code page 437 turned into UTF-8, each write passed through
// at once; a failure is the run-time error of the device.
class Printer {
 public:
  explicit Printer(std::string target);  // "-": standard output; a path is opened for appending on the first write
  ~Printer();
  std::uint16_t write(std::string_view cp437_bytes);
};

}  // namespace dim
