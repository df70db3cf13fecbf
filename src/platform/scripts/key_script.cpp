/*
 * Reads a script of key presses and waits from UTF-8 text that may come in pieces, and expands a
 * press into the strokes of a keyboard. feed() adds text and next() takes one item from it; an
 * empty result means either that the text is used up or that its last item is still incomplete.
 * Once the reader is finished, an incomplete item is an error instead. Errors in the script leave
 * as KeyScriptError through fail().
 */
#include "platform/scripts/key_script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "machine/clocks.h"
#include "machine/cp437.h"
#include "machine/message_text.h"
#include "os/translate.h"

namespace dim {

namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

// The keys a script can name in braces.
// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"Enter", Key::Enter},     {"Esc", Key::Esc},       {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},         {"Del", Key::Del},       {"Ins", Key::Ins},
    {"Home", Key::Home},       {"End", Key::End},       {"Left", Key::Left},
    {"Right", Key::Right},     {"Up", Key::Up},         {"Down", Key::Down},
    {"PgUp", Key::PgUp},       {"PgDn", Key::PgDn},     {"F1", Key::F1},
    {"F2", Key::F2},           {"F3", Key::F3},         {"F4", Key::F4},
    {"F5", Key::F5},           {"F6", Key::F6},         {"F7", Key::F7},
    {"F8", Key::F8},           {"F9", Key::F9},         {"F10", Key::F10},
    {"F11", Key::F11},         {"F12", Key::F12},       {"Shift", Key::Shift},
    {"Ctrl", Key::Ctrl},       {"Alt", Key::Alt},       {"CapsLock", Key::CapsLock},
    {"NumLock", Key::NumLock}, {"ScrollLock", Key::ScrollLock},
    {"Pause", Key::Pause},     {"Break", Key::Break},   {"PrintScreen", Key::PrintScreen},
};
// clang-format on

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, so the comparison does not depend on the locale.
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<Key> named_key(std::string_view name) {
  for (const auto& k : kNamedKeys)
    if (same_name(k.name, name)) return k.key;
  return std::nullopt;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void fail(const std::string& what) {
  throw KeyScriptError(tr("key script: {1}", {what}));
}

std::string quoted(std::string_view s) { return "\"" + cut_for_message(s) + "\""; }

ScriptItem press(KeyStroke k) {
  ScriptItem item;
  item.kind = ScriptItem::Kind::Press;
  item.stroke = k;
  return item;
}

ScriptItem plain_key(Key k) { return press(make_stroke(k, 0, {})); }

// A character typed as it stands in the script.
ScriptItem character(std::uint8_t c) {
  // Control codes become the keys that make them, so a tab in the script is Key::Tab and not a
  // Char with code 9. Line ends get here only outside the file form, where next() skips them.
  switch (c) {
    case '\r':
    case '\n': return plain_key(Key::Enter);
    case '\t': return plain_key(Key::Tab);
    case 0x1B: return plain_key(Key::Esc);
    case 0x08: return plain_key(Key::Backspace);
    default: return press(make_stroke(Key::Char, c, {}));
  }
}

// In the file form, where line ends type nothing, "\n" is a way to write Enter. A brace needs its
// escape because a bare one opens a key name.
ScriptItem escape(char c) {
  switch (c) {
    case 'r':
    case 'n': return plain_key(Key::Enter);
    case 't': return plain_key(Key::Tab);
    case 'e': return plain_key(Key::Esc);
    case 'b': return plain_key(Key::Backspace);
    case '\\': return character('\\');
    case '{': return character('{');
    default: fail(tr("unknown escape {1}", {quoted(std::string("\\") + c)}));
  }
}

// "Wait S", S seconds with decimals allowed.
std::optional<ScriptItem> wait_item(std::string_view body) {
  // Empty when the body is no wait at all, which lets braced() try it as a key; a wait with a bad
  // time throws instead. "{Wait}" with no space after it thus ends as an unknown key.
  if (body.size() < 4 || !same_name(body.substr(0, 4), "Wait")) return std::nullopt;
  std::string_view rest = body.substr(4);
  if (rest.empty() || rest.front() != ' ') return std::nullopt;  // a name such as "Waiter"
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);

  // Checked by hand because the number readers below accept more than a script may say, such as
  // "1e3" or "-1". ".5" and "5." both pass.
  bool digits = false, only_number_chars = true;
  int points = 0;
  for (char c : rest) {
    if (is_digit(c)) digits = true;
    else if (c == '.') ++points;
    else only_number_chars = false;
  }
  const std::string bad =
      tr("bad time in {1} (seconds, such as 2 or 0.5)", {quoted("{" + std::string(body) + "}")});
  // Past this check there is at least one digit, so `rest` is not empty and its front() may be
  // read.
  if (!digits || !only_number_chars || points > 1) fail(bad);

  // from_chars wants a digit before the point.
  std::string text = rest.front() == '.' ? "0" + std::string(rest) : std::string(rest);
  double seconds = 0;
#if defined(__cpp_lib_to_chars)
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be used up. A number too large for a double is refused here too, as a bad
  // time.
  if (ec != std::errc() || end != text.data() + text.size()) fail(bad);
#else
  // A library without floating-point from_chars (wasm's): the digits and point checked above
  // read the same with strtod in the "C" locale the program runs in.
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) fail(bad);
#endif
  // Far beyond any run, and kept well inside the tick counter.
  if (seconds > 1e9) fail(tr("time too long in {1}", {quoted("{" + std::string(body) + "}")}));

  ScriptItem item;
  item.kind = ScriptItem::Kind::Wait;
  item.seconds = seconds;
  return item;
}

// "{Name}" with any "Ctrl+", "Alt+", "Shift+" in front.
ScriptItem braced(std::string_view body) {
  if (auto w = wait_item(body)) return *w;
  const std::string whole = quoted("{" + std::string(body) + "}");

  Modifiers mods;
  std::string_view rest = body;
  for (;;) {
    // Each turn takes one modifier off the front: "Ctrl+Shift+a" sets ctrl, then shift, and leaves
    // "a". A plus sign always ends a modifier, so it cannot itself be the key in braces.
    const std::size_t plus = rest.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view mod = rest.substr(0, plus);
    if (same_name(mod, "Ctrl")) mods.ctrl = true;
    else if (same_name(mod, "Alt")) mods.alt = true;
    else if (same_name(mod, "Shift")) mods.shift = true;
    else fail(tr("unknown modifier {1} in {2} (Ctrl, Alt or Shift)", {quoted(mod), whole}));
    rest.remove_prefix(plus + 1);
  }
  // Reached by "{}" and by a modifier with nothing after it, such as "{Ctrl+}".
  if (rest.empty()) fail(tr("no key in {1}", {whole}));

  if (auto key = named_key(rest)) {
    // The Break key of a PC keyboard is Ctrl+Pause: Ctrl is always held with it.
    if (*key == Key::Break) mods.ctrl = true;
    return press(make_stroke(*key, 0, mods));
  }
  if (rest.size() == 1 && (is_ascii_letter(rest[0]) || is_digit(rest[0]))) {
    char c = rest[0];
    // With a modifier held, Shift alone decides the case: "{Shift+a}" gives 'A' and "{Ctrl+A}"
    // gives 'a'. Without one the letter stays as written. A digit keeps its character even under
    // Shift.
    if (is_ascii_letter(c) && (mods.shift || mods.ctrl || mods.alt)) {
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      c = mods.shift ? static_cast<char>(lower - 'a' + 'A') : lower;
    }
    return press(make_stroke(Key::Char, static_cast<std::uint8_t>(c), mods));
  }
  fail(tr("unknown key {1}", {whole}));
}

}  // namespace

std::uint64_t wait_ticks(double seconds) {
  // Multiplying by the seconds first keeps the division in floating point. The result is the
  // nearest whole tick, so a very short wait can come to 0.
  return static_cast<std::uint64_t>(std::llround(seconds * kTimerInput / kPlayerTickDivisor));
}

KeyScriptReader::KeyScriptReader(KeyScriptForm form) : form_(form) {}

// offset_ counts the bytes dropped so far, so that messages give places in the whole script. With
// 5 of 8 bytes read, offset_ grows by 5, three bytes stay, and the first of them is reported as 6.
void KeyScriptReader::feed(std::string_view utf8) {
  // What has been read is dropped first, so that the text kept stays as short as one item.
  offset_ += pos_;
  text_.erase(0, pos_);
  pos_ = 0;
  text_.append(utf8);
}

std::optional<ScriptItem> KeyScriptReader::next() {
  const bool file_form = form_ == KeyScriptForm::File;
  // A view into text_, good for this call only, since the next feed() changes the string.
  const std::string_view s = text_;
  auto where = [this](std::size_t at) { return std::to_string(offset_ + at + 1); };
  while (pos_ < s.size()) {
    const char c = s[pos_];
    if (file_form) {
      if (in_comment_) {
        const std::size_t end = s.find('\n', pos_);
        if (end == std::string_view::npos) {
          pos_ = s.size();  // the rest of the comment comes later
          return std::nullopt;
        }
        in_comment_ = false;
        // Stops on the line end without taking it, so that the branch below sets line_start_ and a
        // comment on the next line is seen.
        pos_ = end;
        continue;
      }
      if (c == '\n' || c == '\r') {
        ++pos_;
        line_start_ = true;
        continue;
      }
      // Only the first character of a line opens a comment; after anything else, even a space, "#"
      // is typed.
      if (line_start_ && c == '#') {
        in_comment_ = true;
        continue;
      }
    }

    if (c == '\\') {
      if (pos_ + 1 >= s.size()) {
        if (finished_) fail(tr("a lone \"\\\" at the end"));
        // pos_ still stands on the backslash, so the escape is read from its start once more text
        // has come.
        return std::nullopt;
      }
      line_start_ = false;
      const ScriptItem item = escape(s[pos_ + 1]);
      pos_ += 2;
      return item;
    }
    if (c == '{') {
      // In the file form braces must close on their own line: a line end found first counts as
      // unclosed. Otherwise the search runs on to the next closing brace.
      const std::size_t close = s.find_first_of(file_form ? "}\n" : "}", pos_ + 1);
      // Waits for more text only up to kLongestBraces; without that limit a brace never closed
      // would gather the rest of the script before it was reported.
      if (close == std::string_view::npos && !finished_ && s.size() - pos_ < kLongestBraces)
        return std::nullopt;
      if (close == std::string_view::npos || s[close] != '}')
        fail(tr("unclosed \"{\" at character {1}", {where(pos_)}));
      line_start_ = false;
      const ScriptItem item = braced(s.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return item;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      line_start_ = false;
      ++pos_;
      return character(static_cast<std::uint8_t>(c));
    }
    // A character of several bytes, which may not all be here yet.
    const auto lead = static_cast<unsigned char>(c);
    // Tells only how many bytes to wait for: a lead byte of E2 waits for three. Whether they are
    // valid is left to next_utf8().
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (!finished_ && s.size() - pos_ < length) return std::nullopt;
    // next_utf8() moves pos_, so the start is kept for the messages.
    const std::size_t at = pos_;
    const auto u = next_utf8(s, pos_);
    if (!u) fail(tr("not UTF-8 at byte {1}", {where(at)}));
    const auto code = cp437_of(*u);
    if (!code) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*u));
      fail(tr("character {1} at byte {2} has no code page 437 code", {name, where(at)}));
    }
    line_start_ = false;
    return character(*code);
  }
  return std::nullopt;
}

std::vector<ScriptItem> parse_key_script(std::string_view s, KeyScriptForm form) {
  KeyScriptReader reader(form);
  reader.feed(s);
  // Finished before the first next(), so that an empty result can only mean the end and a cut-off
  // item throws.
  reader.finish();
  std::vector<ScriptItem> items;
  while (const auto item = reader.next()) items.push_back(*item);
  return items;
}

// Modifiers go down in the order of kOrder, then the key goes down and up, then they come up in
// reverse. Ctrl+Shift+a gives six strokes: Ctrl down, Shift down, a down, a up, Shift up, Ctrl up.
std::vector<KeyStroke> press_strokes(const KeyStroke& key) {
  struct Held {
    bool Modifiers::*flag;
    Key key;
  };
  // clang-format off
  static constexpr std::array<Held, 3> kOrder{{
      {&Modifiers::ctrl, Key::Ctrl}, {&Modifiers::alt, Key::Alt}, {&Modifiers::shift, Key::Shift}}};
  // clang-format on

  std::vector<KeyStroke> out;
  Modifiers held;
  for (const auto& h : kOrder) {
    if (!(key.mods.*h.flag)) continue;
    // Set before the stroke is made, so that a modifier's own down stroke already shows it as
    // held.
    held.*h.flag = true;
    out.push_back(make_stroke(h.key, 0, held, true));
  }
  // A modifier key pressed on its own counts itself as held while it is down.
  Modifiers own = held;
  for (const auto& h : kOrder)
    if (key.key == h.key) own.*h.flag = true;

  KeyStroke down = key;
  down.down = true;
  down.mods = own;
  out.push_back(down);
  KeyStroke up = key;
  up.down = false;
  // Without the key's own flag: a lone Shift goes down with shift set and comes up with it clear.
  up.mods = held;
  out.push_back(up);

  for (auto h = kOrder.rbegin(); h != kOrder.rend(); ++h) {
    if (!(key.mods.*h->flag)) continue;
    // Cleared first, so that the up stroke shows only the modifiers still down: Shift's release in
    // Ctrl+Shift+a carries ctrl alone.
    held.*h->flag = false;
    out.push_back(make_stroke(h->key, 0, held, false));
  }
  return out;
}

}  // namespace dim
