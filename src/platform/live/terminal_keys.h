// Keys from a terminal in raw mode: its bytes turned into key strokes.
//
// A terminal sends characters as UTF-8, Ctrl with a letter as the codes 1 to 26, and the other
// keys as escape sequences (ESC [ ... or ESC O ...), with the Shift, Alt and Ctrl state as a
// parameter; Alt with a character as ESC and the character. It reports no key releases: every
// key is a press followed at once by its release. Esc alone is told from the start of a
// sequence by time: when nothing follows it for a moment, the caller calls flush().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keys.h"

namespace dim {

// The key of one byte below 80h as a terminal sends it: Enter (CR), Tab, Backspace (DEL or
// BS), Esc, the pause and printer keys below, Ctrl with a letter or with \ ] 6 - (line feed is
// Ctrl+J), or the character.
std::optional<KeyStroke> byte_key(std::uint8_t b, Modifiers mods = {});

// The keys of the bytes `held` holds, decoded from its start one sequence at a time:
// `decode(rest, out, at_end)` appends the keys of the sequence `rest` begins with and returns
// its length, or 0 when the sequence is not complete yet (never at the end). What is left
// waits in `held` for more bytes.
template <class Decode>
std::vector<KeyStroke> decode_held(std::string& held, bool at_end, Decode&& decode) {
  std::vector<KeyStroke> out;
  std::size_t pos = 0;
  while (pos < held.size()) {
    const std::size_t n = decode(std::string_view(held).substr(pos), out, at_end);
    if (n == 0) break;
    pos += n;
  }
  held.erase(0, pos);
  return out;
}

class TerminalKeyDecoder {
 public:
  // The keys of the bytes read so far (each a stroke going down; the caller adds the release).
  // A sequence cut off at the end of `bytes` waits for the next call.
  std::vector<KeyStroke> feed(std::string_view bytes);
  // Whether bytes wait for the rest of their sequence (the caller then waits a moment for
  // more before it calls flush()).
  bool pending() const { return !held_.empty(); }
  // Nothing more came: a lone ESC is the Esc key, ESC and an unfinished sequence are dropped.
  std::vector<KeyStroke> flush();

  // What the documented keys of the terminal stand for. Ctrl+S is the pause key (flow control
  // is off in raw mode), Ctrl+P the printer key (Ctrl+Print Screen); Ctrl+C reaches the
  // program as the interrupt signal instead (the break).
  static constexpr std::uint8_t kPauseByte = 0x13;    // Ctrl+S
  static constexpr std::uint8_t kPrinterByte = 0x10;  // Ctrl+P

 private:
  // Decodes one key at the front of `s`; returns the bytes it took, 0 when `s` holds only the
  // start of a sequence.
  std::size_t decode(std::string_view s, std::vector<KeyStroke>& out, bool at_end);

  std::string held_;
};

}  // namespace dim
