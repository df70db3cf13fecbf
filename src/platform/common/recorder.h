// What both machines record the same way: the trace, the pictures of the screen, the printer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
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
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  void line(const std::string& json);  // one object, written and flushed at once

  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

// The text rows of the trace: the 25 rows of the shadow grid in UTF-8, trailing blanks removed.
std::array<std::string, kTextRows> text_rows(const Picture& screen);
// A JSON string literal of a UTF-8 text, quotes included.
std::string json_string(std::string_view utf8);
// The shortest decimal text that reads back as the same float ("1", "1.0000001", "3.4028235e+38").
std::string json_number(float value);

// A 640x200 indexed-colour PNG of the screen.
bool write_png(const std::string& path, const Picture& screen);

// DIR/0001.png, DIR/0002.png, ...
class ScreenShots {
 public:
  explicit ScreenShots(std::string dir);  // creates DIR if missing; throws std::runtime_error
  void shot(const Picture& screen);  // throws std::runtime_error when the file cannot be written
  int count() const { return count_; }

 private:
  std::string dir_;
  int count_ = 0;
};

// The printer of the printer copy: code page 437 turned into UTF-8, each write passed through
// at once; a failure is the run-time error of the device.
class Printer {
 public:
  explicit Printer(std::string target);  // "-": standard output; a path is opened for appending on the first write
  ~Printer();
  std::uint16_t write(std::string_view cp437_bytes);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

 private:
  std::string target_;
  int fd_ = -1;
  bool owned_ = false;
};

// The run-time error of a printer failure, from the system's error number; `opening` for a
// failure to open the device, which makes it unavailable rather than faulty.
std::uint16_t printer_error(int errno_value, bool opening);

}  // namespace dim
