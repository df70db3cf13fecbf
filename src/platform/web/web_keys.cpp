#include "platform/web/web_keys.h"

#include "machine/cp437.h"

namespace dim {

namespace {

struct Named {
  std::string_view name;
  Key key;
};

// Keys told apart by their place on the keyboard, whatever the layout.
constexpr Named kPlaces[] = {
    {"Enter", Key::Enter},
    {"NumpadEnter", Key::Enter},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
    {"Escape", Key::Esc},
    {"Delete", Key::Del},
    {"Insert", Key::Ins},
    {"Home", Key::Home},
    {"End", Key::End},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"PageUp", Key::PgUp},
    {"PageDown", Key::PgDn},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"ShiftLeft", Key::Shift},
    {"ShiftRight", Key::Shift},
    {"ControlLeft", Key::Ctrl},
    {"ControlRight", Key::Ctrl},
    {"AltLeft", Key::Alt},
    {"AltRight", Key::Alt},
    {"CapsLock", Key::CapsLock},
    {"NumLock", Key::NumLock},
    {"ScrollLock", Key::ScrollLock},
    {"Pause", Key::Pause},
    {"PrintScreen", Key::PrintScreen},
};

// Keys whose place does not tell what they are: the key pad while Num Lock is off gives its
// cursor and editing keys.
// clang-format off
constexpr Named kMeanings[] = {
    {"Home", Key::Home},        {"End", Key::End},       {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right}, {"ArrowUp", Key::Up},    {"ArrowDown", Key::Down},
    {"PageUp", Key::PgUp},      {"PageDown", Key::PgDn}, {"Insert", Key::Ins},
    {"Delete", Key::Del},       {"Enter", Key::Enter},   {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},          {"Escape", Key::Esc},
};
// clang-format on

template <std::size_t N>
std::optional<Key> find(const Named (&table)[N], std::string_view name) {
  for (const Named& n : table)
    if (n.name == name) return n.key;
  return std::nullopt;
}

// The one character of `text`, if it is exactly one.
std::optional<char32_t> single_character(std::string_view text) {
  std::size_t pos = 0;
  const auto c = next_utf8(text, pos);
  if (!c || pos != text.size()) return std::nullopt;
  return c;
}

// What a character key is labelled with, from its place: "KeyA" is a, "Digit7" is 7.
std::optional<std::uint8_t> label_of_place(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<std::uint8_t>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<std::uint8_t>(code[5]);
  return std::nullopt;
}

std::optional<KeyStroke> chord(std::string_view code) {
  if (code == "KeyP") return make_stroke(Key::Pause, 0, {});  // no Ctrl: that would be Break
  if (code == "KeyB") return make_stroke(Key::Break, 0, {.ctrl = true});
  if (code == "KeyS") return make_stroke(Key::PrintScreen, 0, {.ctrl = true});
  if (code == "KeyT") return make_stroke(Key::Char, 't', {.ctrl = true});
  return std::nullopt;
}

bool is_chord(const WebKeyEvent& e) { return e.ctrl && e.alt && !e.alt_graph && chord(e.code); }

std::optional<KeyStroke> key_down(const WebKeyEvent& e) {
  const Modifiers mods{.shift = e.shift, .ctrl = e.ctrl, .alt = e.alt};
  if (is_chord(e)) return chord(e.code);
  if (const auto place = find(kPlaces, e.code)) {
    if (*place == Key::Pause && e.ctrl) return make_stroke(Key::Break, 0, mods);  // Ctrl+Pause
    return make_stroke(*place, 0, mods);
  }
  if (const auto c = single_character(e.key)) {
    const auto typed = cp437_of(*c);
    if (e.alt_graph) {
      // AltGr typed a character of the layout (like @ or { on Nordic keyboards).
      if (!typed || *typed < 0x20) return std::nullopt;
      return make_stroke(Key::Char, *typed, {.shift = e.shift});
    }
    if (e.ctrl || e.alt) {
      // The key's own character with Ctrl or Alt, whatever the layout made of the combination.
      if (*c > 0x20 && *c < 0x7F)
        return make_stroke(Key::Char, static_cast<std::uint8_t>(*c), mods);
      if (const auto label = label_of_place(e.code)) return make_stroke(Key::Char, *label, mods);
    }
    if (!typed || *typed < 0x20 || *typed == 0x7F) return std::nullopt;
    return make_stroke(Key::Char, *typed, mods);
  }
  if (const auto meaning = find(kMeanings, e.key)) return make_stroke(*meaning, 0, mods);
  return std::nullopt;  // a dead key, a composition, a key the PC has not got
}

}  // namespace

std::optional<KeyStroke> WebKeyboard::stroke(const WebKeyEvent& e) {
  const Modifiers mods{.shift = e.shift, .ctrl = e.ctrl, .alt = e.alt};
  if (!e.down) return release(e.code, mods);
  const auto k = key_down(e);
  if (!k) return std::nullopt;
  Held* slot = nullptr;
  for (Held& h : held_)
    if (h.down.key != Key::None && h.code == e.code) slot = &h;  // a repeat of a key held down
  for (Held& h : held_)
    if (!slot && h.down.key == Key::None) slot = &h;
  if (!slot) slot = &held_[0];  // the releases of keys held too long ago are lost
  slot->code.assign(e.code);
  slot->down = *k;
  slot->chord = is_chord(e);
  return k;
}

std::optional<KeyStroke> WebKeyboard::release(std::string_view code, const Modifiers& mods) {
  for (Held& h : held_) {
    if (h.down.key == Key::None || h.code != code) continue;
    KeyStroke up = h.down;
    up.down = false;
    if (!h.chord) up.mods = mods;  // a chord's key goes up as it went down
    h = Held{};
    return up;
  }
  // A key that went down before the page had the keyboard.
  if (const auto place = find(kPlaces, code)) return make_stroke(*place, 0, mods, false);
  return std::nullopt;
}

}  // namespace dim
