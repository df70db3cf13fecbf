#include "platform/text/pipe_keys.h"

#include <algorithm>
#include <cstdint>

#include "machine/cp437.h"
#include "platform/live/terminal_keys.h"
#include "platform/scripts/key_script.h"

namespace dim {

namespace {

// Longer than any name with its modifiers ({Ctrl+Alt+Shift+PrintScreen}).
constexpr std::size_t kLongestName = 40;

// The length of the UTF-8 sequence that `lead` begins, 0 when no sequence begins with it
// (a continuation byte, an overlong lead C0 or C1, or past U+10FFFF).
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether byte `i` of `s` can follow the bytes before it in a valid sequence. The second byte
// after E0, ED, F0 and F4 has a narrower range: overlong forms, surrogates, past U+10FFFF.
bool continues_utf8(std::string_view s, std::size_t i) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  std::uint8_t low = 0x80, high = 0xBF;
  if (i == 1) {
    switch (static_cast<std::uint8_t>(s[0])) {
      case 0xE0: low = 0xA0; break;
      case 0xED: high = 0x9F; break;
      case 0xF0: low = 0x90; break;
      case 0xF4: high = 0x8F; break;
      default: break;
    }
  }
  return b >= low && b <= high;
}

}  // namespace

std::vector<KeyStroke> PipeKeyDecoder::feed(std::string_view bytes) {
  held_.append(bytes);
  return decode_held(held_, false, [this](std::string_view rest, auto& out, bool at_end) {
    return decode(rest, out, at_end);
  });
}

std::vector<KeyStroke> PipeKeyDecoder::finish() {
  return decode_held(held_, true, [this](std::string_view rest, auto& out, bool at_end) {
    return decode(rest, out, at_end);
  });
}

std::size_t PipeKeyDecoder::decode(std::string_view s, std::vector<KeyStroke>& out, bool at_end) {
  const auto b = static_cast<std::uint8_t>(s[0]);
  const bool after_cr = after_cr_;
  after_cr_ = b == '\r';
  if (b == '\n') {
    if (!after_cr) out.push_back(make_stroke(Key::Enter, 0, {}));
    return 1;
  }
  if (b == '{') {
    const std::size_t close = s.find('}');
    if (close == std::string_view::npos) {
      if (!at_end && s.size() < kLongestName && s.find('\n') == std::string_view::npos) return 0;
    } else if (close < kLongestName) {
      try {
        const auto items = parse_key_script(s.substr(0, close + 1), KeyScriptForm::Text);
        if (items.size() == 1 && items[0].kind == ScriptItem::Kind::Press) {
          out.push_back(items[0].stroke);
          return close + 1;
        }
        if (items.size() == 1) return close + 1;  // {Wait S}: time passes by itself here
      } catch (const KeyScriptError&) {
        // not a name: the brace is typed
      }
    }
    out.push_back(make_stroke(Key::Char, '{', {}));
    return 1;
  }
  if (b < 0x80) {
    if (const auto k = byte_key(b)) out.push_back(*k);
    return 1;
  }
  const std::size_t len = utf8_length(b);
  // A byte that cannot begin a character, or a lead byte whose next byte cannot go on from it
  // (a Latin-1 letter, a stray lead byte), is dropped now rather than held for bytes that
  // will never make it whole: the keys after it must not wait.
  if (len == 0) return 1;
  const std::size_t have = std::min(len, s.size());
  for (std::size_t i = 1; i < have; ++i)
    if (!continues_utf8(s, i)) return 1;
  if (have < len && !at_end) return 0;
  std::size_t pos = 0;
  if (const auto c = next_utf8(s.substr(0, have), pos))
    if (const auto cp = cp437_of(*c); cp && *cp >= 0x80)
      out.push_back(make_stroke(Key::Char, *cp, {}));
  return pos == 0 ? 1 : pos;
}

}  // namespace dim
