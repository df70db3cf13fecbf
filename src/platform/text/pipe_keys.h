// Keys from a pipe, for the transcript form: one key per character as it arrives. A line feed
// is Enter (a carriage return too, and CR LF is one Enter); the named keys of the key-script
// notation are written in braces ({Esc}, {Ctrl+Break}, {Left}); a brace that starts no name is
// typed as itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/keys.h"

namespace dim {

class PipeKeyDecoder {
 public:
  // The keys of the bytes read so far, each with the modifiers held around it (typed as by
  // press_strokes). A name or a character cut off at the end waits for the next call.
  std::vector<KeyStroke> feed(std::string_view bytes);
  // The end of the input: what is held is typed as it stands.
  std::vector<KeyStroke> finish();

 private:
  std::size_t decode(std::string_view s, std::vector<KeyStroke>& out, bool at_end);

  std::string held_;
  bool after_cr_ = false;
};

}  // namespace dim
