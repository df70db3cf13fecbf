// The event trace, JSON Lines: what the program waits for, its entries, its tones, its end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace dim {

// The event trace, JSON Lines. Thread-safe (tones come from the sound thread on the desktop).
class Trace {
 public:
  explicit Trace(const std::string& path);  // "-": standard error; throws std::runtime_error
  ~Trace();
  void wait(std::uint64_t t, WaitFor what, const Picture& picture);
  void entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
             std::string_view rejection);
  void tone(std::uint64_t t, ToneKind kind, std::uint16_t ticks, std::uint16_t divisor);
  void speaker_off(std::uint64_t t);
  void bell(std::uint64_t t);
  void end(std::uint64_t t, std::uint16_t code);
  // Empty while every line could be written; else what went wrong, naming the file. Lines
  // after a failure are not written (the machine ends the run when it sees the failure).
  std::string failure() const;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  void line(std::string json);  // one object, written and flushed at once

  mutable std::mutex mutex_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
  bool beside_echo_ = false;  // on standard error, with the console's lines
  std::string name_;
  std::string failure_;
};

// The text rows of the trace: the 25 rows of the shadow grid in UTF-8, trailing blanks removed.
std::array<std::string, kTextRows> text_rows(const Picture& picture);

}  // namespace dim
