/*
 * Gets one key from terminal bytes: read_final_key() waits for input and makes a single read, and
 * final_key() decodes what it brought.
 */
#include "platform/sdl/final_key.h"

#include <string>

#include "os/input_file.h"
#include "os/terminal.h"
#include "os/wait.h"
#include "platform/live/terminal_keys.h"

namespace dim {

std::optional<KeyStroke> final_key(std::string_view bytes) {
  std::string keys(bytes);
  // Enter's CR, turned into a line feed by the terminal's input settings.
  for (char& c : keys)
    if (c == '\n') c = '\r';
  TerminalKeyDecoder decoder;
  std::vector<KeyStroke> got = decoder.feed(keys);
  for (const KeyStroke& k : decoder.flush()) got.push_back(k);  // nothing more comes
  if (got.empty()) return std::nullopt;
  return got.front();
}

std::optional<KeyStroke> read_final_key(const os::Wakeup& wakeup, int timeout_ms, bool& ended) {
  // Holds the terminal in single-key mode until this function returns, so it must outlive the wait
  // and the read.
  const os::RawTerminal raw(os::TerminalKeys::Single);
  os::InputFile input = os::InputFile::standard_input();
  if (!os::wait_for(input.handle(), wakeup.handle(), timeout_ms).input) return std::nullopt;
  char buf[16];
  const os::ReadResult got = input.read(buf, sizeof buf);
  // Set but never cleared here, so the caller must start it as false. A timeout, a wake or a
  // failed read also gives no key but leaves it alone.
  if (got.status == os::ReadResult::Status::End) ended = true;
  if (got.status != os::ReadResult::Status::Data) return std::nullopt;
  return final_key(std::string_view(buf, got.size));
}

}  // namespace dim
