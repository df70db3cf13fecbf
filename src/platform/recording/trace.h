// The event trace, JSON Lines: what the program waits for, its entries, its tones, its end.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "os/files.h"

namespace dim {

// The event trace, JSON Lines. Thread-safe (tones come from the sound thread on the desktop).
class Trace {
 public:
  explicit Trace(const std::string& path);  // "-": standard error; throws std::runtime_error
  // Into a file opened already (os::WrittenFile::output), which it empties.
  Trace(const std::string& path, os::WrittenFile file);
  ~Trace();
  void wait(std::uint64_t t, WaitFor what, const Picture& picture);
  void entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
             std::string_view rejection);
  void tone(std::uint64_t t, ToneKind kind, std::uint16_t ticks, std::uint16_t divisor);
  void speaker_off(std::uint64_t t);
  void bell(std::uint64_t t);
  void end(std::uint64_t t, std::uint16_t code);
  // Empty while every line could be written; else what went wrong, naming the file. Lines
  // after a failure are not written (the machine ends the run when it sees the failure), and a
  // line written only in part is cut off again: the file ends with its last whole line.
  std::string failure() const;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  void line(std::string json);  // one object, written and flushed at once

  mutable std::mutex mutex_;
  os::WrittenFile out_;
  bool cut_back_ = false;     // a part line can be cut off again (a file of its own)
  std::uint64_t whole_ = 0;   // bytes of the lines written whole
  bool beside_echo_ = false;  // on standard error, with the console's lines
  std::string name_;
  std::string failure_;
};

// The text rows of the trace: the 25 rows of the shadow grid in UTF-8, trailing blanks removed.
std::array<std::string, kTextRows> text_rows(const Picture& picture);

}  // namespace dim
