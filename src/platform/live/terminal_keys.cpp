/*
 * Turns the raw byte stream of a terminal into key strokes. Bytes gather in `held_`, and `feed()`
 * and `flush()` both run `decode()` over it through `decode_held()`, differing only in whether the
 * input counts as ended. `decode()` takes one key off the front: a plain byte goes to
 * `byte_key()`, a longer character through code page 437, an escape sequence through the tables
 * below. Its result drives the loop: a length consumes bytes even if they gave no key, while 0
 * keeps them for the next call.
 */
#include "platform/live/terminal_keys.h"

#include <optional>

#include "machine/cp437.h"

namespace dim {

namespace {

constexpr char kEsc = 0x1B;

// The modifier parameter of a sequence: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta as Alt).
Modifiers modifiers_of(int param) {
  // A missing parameter arrives as 0 and counts as no modifiers, like 1. For example, 6 gives bits
  // 5: Shift and Ctrl.
  const int bits = param > 1 ? param - 1 : 0;
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & (2 | 8)) != 0};
}

Key letter_key(char final) {
  switch (final) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'R': return Key::F3;
    case 'S': return Key::F4;
    default: return Key::None;
  }
}

// ESC [ n ~
Key tilde_key(int n) {
  // The numbering has gaps (16 and 22, for instance); a number not listed gives Key::None, and the
  // caller then adds no stroke.
  switch (n) {
    case 1:
    case 7: return Key::Home;
    case 2: return Key::Ins;
    case 3: return Key::Del;
    case 4:
    case 8: return Key::End;
    case 5: return Key::PgUp;
    case 6: return Key::PgDn;
    case 11: return Key::F1;
    case 12: return Key::F2;
    case 13: return Key::F3;
    case 14: return Key::F4;
    case 15: return Key::F5;
    case 17: return Key::F6;
    case 18: return Key::F7;
    case 19: return Key::F8;
    case 20: return Key::F9;
    case 21: return Key::F10;
    case 23: return Key::F11;
    case 24: return Key::F12;
    default: return Key::None;
  }
}

}  // namespace

std::optional<KeyStroke> byte_key(std::uint8_t b, Modifiers mods) {
  // These cases must come before the Ctrl-letter rule below, which would otherwise turn Tab into
  // Ctrl+I, Enter into Ctrl+M and the pause byte into Ctrl+S.
  switch (b) {
    case '\r': return make_stroke(Key::Enter, 0, mods);
    case '\t': return make_stroke(Key::Tab, 0, mods);
    case 0x08:
    case 0x7F: return make_stroke(Key::Backspace, 0, mods);
    case kEsc: return make_stroke(Key::Esc, 0, mods);
    case TerminalKeyDecoder::kPauseByte: return make_stroke(Key::Pause, 0, mods);
    case TerminalKeyDecoder::kPrinterByte:
      mods.ctrl = true;
      return make_stroke(Key::PrintScreen, 0, mods);
    case 0x00: mods.ctrl = true; return make_stroke(Key::Char, '2', mods);
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: {
      static constexpr std::uint8_t kKeys[] = {'\\', ']', '6', '-'};
      mods.ctrl = true;
      // For example, 1Eh picks index 2, the key 6 with Ctrl.
      return make_stroke(Key::Char, kKeys[b - 0x1C], mods);
    }
    default: break;
  }
  if (b < 0x20) {  // Ctrl with a letter; line feed is Ctrl+J
    mods.ctrl = true;
    // Line feed, 0Ah, gives 'a' + 10 - 1 = 'j'.
    return make_stroke(Key::Char, static_cast<std::uint8_t>('a' + b - 1), mods);
  }
  return make_stroke(Key::Char, b, mods);
}

namespace {

// The length of a UTF-8 sequence from its first byte (1 for a byte that starts none).
std::size_t utf8_length(std::uint8_t b) {
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::vector<KeyStroke> TerminalKeyDecoder::feed(std::string_view bytes) {
  held_.append(bytes);
  return decode_held(held_, false, [this](std::string_view rest, auto& out, bool at_end) {
    return decode(rest, out, at_end);
  });
}

std::vector<KeyStroke> TerminalKeyDecoder::flush() {
  // With the end flag set `decode()` never returns 0, so this leaves `held_` empty.
  return decode_held(held_, true, [this](std::string_view rest, auto& out, bool at_end) {
    return decode(rest, out, at_end);
  });
}

std::size_t TerminalKeyDecoder::decode(std::string_view s, std::vector<KeyStroke>& out,
                                       bool at_end) {
  // `s` must not be empty: the loop in `decode_held()` and the recursion below both see to that.
  const auto b = static_cast<std::uint8_t>(s[0]);
  if (b != kEsc) {
    if (b < 0x80) {
      if (auto k = byte_key(b, {})) out.push_back(*k);
      return 1;
    }
    const std::size_t len = utf8_length(b);
    if (s.size() < len && !at_end) return 0;
    std::size_t pos = 0;
    if (const auto c = next_utf8(s.substr(0, std::min(len, s.size())), pos))
      if (const auto cp = cp437_of(*c); cp && *cp >= 0x80)
        out.push_back(make_stroke(Key::Char, *cp, {}));
    // At least one byte is taken even when nothing was decoded, since 0 would mean "wait for more"
    // and block the bytes behind it.
    return pos == 0 ? 1 : pos;  // a character outside code page 437 types nothing
  }

  if (s.size() == 1) {
    if (!at_end) return 0;
    out.push_back(make_stroke(Key::Esc, 0, {}));
    return 1;
  }

  if (s[1] == '[' || s[1] == 'O') {
    const bool csi = s[1] == '[';
    // Linux console F1 to F5: ESC [ [ A to E.
    if (csi && s.size() >= 3 && s[2] == '[') {
      if (s.size() < 4) return at_end ? s.size() : 0;
      // Counts on F1 to F5 being consecutive in Key: 'C' gives F1 + 2, which is F3. Another letter
      // is consumed without a key.
      if (s[3] >= 'A' && s[3] <= 'E')
        out.push_back(
            make_stroke(static_cast<Key>(static_cast<int>(Key::F1) + (s[3] - 'A')), 0, {}));
      return 4;
    }
    // Parameters (digits and ';'), then the final character.
    std::size_t i = 2;
    // Starts with one zero so that `params[0]` exists even without digits. ESC [ 1 ; 5 A yields
    // {1, 5}: Up with Ctrl.
    std::vector<int> params{0};
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || s[i] == ':')) {
      if (s[i] == ';') params.push_back(0);
      else if (s[i] != ':' && params.back() < 100000)
        params.back() = params.back() * 10 + (s[i] - '0');
      ++i;
    }
    // The final character has not arrived yet: wait for it, or at the end drop the whole fragment.
    if (i >= s.size()) return at_end ? s.size() : 0;
    const char final = s[i];
    const std::size_t used = i + 1;
    if (static_cast<std::uint8_t>(final) < 0x40 || static_cast<std::uint8_t>(final) > 0x7E)
      return used;  // not a sequence this decoder knows: dropped
    const Modifiers mods = modifiers_of(params.size() > 1 ? params[1] : 0);
    Key key = Key::None;
    if (final == '~') {
      key = csi ? tilde_key(params[0]) : Key::None;
    } else if (final == 'Z' && csi) {
      out.push_back(make_stroke(Key::Tab, 0, {.shift = true}));
      return used;
    } else if (final == 'u' && csi) {
      // The keyboard protocol of newer terminals: the key's code point, then its modifiers.
      constexpr int kPauseKey = 57362;
      if (params[0] == kPauseKey) key = mods.ctrl ? Key::Break : Key::Pause;
      else if (params[0] > 0 && params[0] < 0x80) {
        if (params[0] >= 'a' && params[0] <= 'z' && (mods.ctrl || mods.alt)) {
          out.push_back(make_stroke(Key::Char, static_cast<std::uint8_t>(params[0]), mods));
          return used;
        }
        // Control codes are named here too: ESC [ 13 ; 5 u becomes Enter with Ctrl.
        if (auto k = byte_key(static_cast<std::uint8_t>(params[0]), mods)) out.push_back(*k);
        return used;
      }
    } else {
      key = letter_key(final);
    }
    if (key != Key::None) out.push_back(make_stroke(key, 0, mods));
    return used;
  }

  // Alt with the key that follows.
  std::vector<KeyStroke> inner;
  // The rest may itself be a sequence: ESC ESC [ A gives Up with Alt. If it is incomplete, the
  // leading ESC must stay held with it, or the Alt would be lost.
  const std::size_t n = decode(s.substr(1), inner, at_end);
  if (n == 0) return 0;
  for (KeyStroke k : inner) {
    k.mods.alt = true;
    // The stroke is built anew from its base key because `make_stroke()` has to see the added Alt.
    out.push_back(k.key == Key::Char ? make_stroke(Key::Char, k.base, k.mods)
                                     : make_stroke(k.key, 0, k.mods));
  }
  return n + 1;
}

}  // namespace dim
