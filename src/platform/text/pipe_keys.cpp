#include "platform/text/pipe_keys.h"

#include "machine/cp437.h"
#include "platform/live/terminal_keys.h"
#include "platform/scripts/key_script.h"

namespace dim {

namespace {

// Longer than any name with its modifiers ({Ctrl+Alt+Shift+PrintScreen}).
constexpr std::size_t kLongestName = 40;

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
  std::size_t len = 1;
  if (b >= 0xF0) len = 4;
  else if (b >= 0xE0) len = 3;
  else if (b >= 0xC0) len = 2;
  if (s.size() < len && !at_end) return 0;
  std::size_t pos = 0;
  if (const auto c = next_utf8(s.substr(0, std::min(len, s.size())), pos))
    if (const auto cp = cp437_of(*c); cp && *cp >= 0x80)
      out.push_back(make_stroke(Key::Char, *cp, {}));
  return pos == 0 ? 1 : pos;
}

}  // namespace dim
