// A key script read while the program runs, as its text arrives: standard input or a file.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "os/input_file.h"
#include "platform/scripts/key_script.h"

namespace dim {

class ScriptStream {
 public:
  // Reads `path` ("-": standard input). Throws std::runtime_error when it cannot be opened.
  ScriptStream(const std::string& path, KeyScriptForm form);
  ~ScriptStream();
  ScriptStream(const ScriptStream&) = delete;
  ScriptStream& operator=(const ScriptStream&) = delete;

  // Reads what has arrived and appends the items that are complete to `out`. With `block`, waits
  // until something arrives, the text ends, or `wake_fd` (when not -1) becomes readable. Returns
  // false once the text has ended and all its items are out. Throws KeyScriptError.
  bool pull(std::deque<ScriptItem>& out, bool block, os::WaitHandle wake_fd);

  // Reads the whole text once, checking it, and goes back to its start: for a regular file of at
  // most kLongestCheckedWhole bytes, whose mistakes are then found before the run starts. False
  // when the stream is not such a file, or cannot go back; it is then checked as it is read.
  bool check_whole();
  // Longer than any script written by hand or by a usual bot, and read in a moment.
  static constexpr std::uint64_t kLongestCheckedWhole = std::uint64_t{4} * 1024 * 1024;

 private:
  os::InputFile file_;
  KeyScriptForm form_;
  KeyScriptReader reader_;
  bool ended_ = false;
};

}  // namespace dim
