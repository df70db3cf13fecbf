#include "platform/sdl/keyboard.h"

#include "machine/cp437.h"

namespace dim {

namespace {

Modifiers modifiers_of(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_ALT) != 0};
}

struct NamedKey {
  SDL_Scancode scancode;
  Key key;
};

// Keys told apart by their place on the keyboard, whatever the layout.
constexpr NamedKey kNamedKeys[] = {
    {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_KP_ENTER, Key::Enter},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_ESCAPE, Key::Esc},
    {SDL_SCANCODE_DELETE, Key::Del},
    {SDL_SCANCODE_INSERT, Key::Ins},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_PAGEUP, Key::PgUp},
    {SDL_SCANCODE_PAGEDOWN, Key::PgDn},
    {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},
    {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_LSHIFT, Key::Shift},
    {SDL_SCANCODE_RSHIFT, Key::Shift},
    {SDL_SCANCODE_LCTRL, Key::Ctrl},
    {SDL_SCANCODE_RCTRL, Key::Ctrl},
    {SDL_SCANCODE_LALT, Key::Alt},
    {SDL_SCANCODE_RALT, Key::Alt},
    {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock},
    {SDL_SCANCODE_PAUSE, Key::Pause},
    {SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
    {SDL_SCANCODE_SYSREQ, Key::PrintScreen},
};

// The key pad while Num Lock is off: its cursor and editing keys. (Its 5 then types nothing and
// is dropped; with Num Lock on the key pad types digits like the main keys.)
// clang-format off
constexpr NamedKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, Key::Home},  {SDL_SCANCODE_KP_8, Key::Up},
    {SDL_SCANCODE_KP_9, Key::PgUp},  {SDL_SCANCODE_KP_4, Key::Left},
    {SDL_SCANCODE_KP_6, Key::Right}, {SDL_SCANCODE_KP_1, Key::End},
    {SDL_SCANCODE_KP_2, Key::Down},  {SDL_SCANCODE_KP_3, Key::PgDn},
    {SDL_SCANCODE_KP_0, Key::Ins},   {SDL_SCANCODE_KP_PERIOD, Key::Del},
};
// clang-format on

Key named_key(SDL_Scancode sc, Uint16 mod) {
  for (const NamedKey& n : kNamedKeys) {
    if (n.scancode != sc) continue;
    if (n.key == Key::Pause && (mod & KMOD_CTRL)) return Key::Break;  // Ctrl+Pause is Break
    return n.key;
  }
  if (!(mod & KMOD_NUM))
    for (const NamedKey& n : kKeypadKeys)
      if (n.scancode == sc) return n.key;
  return Key::None;
}

struct ModifierKey {
  SDL_Scancode scancode;
  Uint16 mod;
};
// The keys the system's Cancel key comes as in SDL's key events: Pause, Scroll Lock, or (under
// Wine) Num Lock.
bool may_be_cancel(SDL_Scancode sc) {
  return sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_SCROLLLOCK ||
         sc == SDL_SCANCODE_NUMLOCKCLEAR;
}

constexpr ModifierKey kModifierKeys[] = {
    {SDL_SCANCODE_LALT, KMOD_LALT},     {SDL_SCANCODE_RALT, KMOD_RALT},
    {SDL_SCANCODE_LCTRL, KMOD_LCTRL},   {SDL_SCANCODE_RCTRL, KMOD_RCTRL},
    {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}, {SDL_SCANCODE_RSHIFT, KMOD_RSHIFT},
    {SDL_SCANCODE_LGUI, KMOD_LGUI},     {SDL_SCANCODE_RGUI, KMOD_RGUI},
};

// What the key is labelled with in the layout: nothing for control characters and the keys
// without a character.
std::optional<std::uint8_t> layout_char(SDL_Keycode sym) {
  if (sym < 32 || sym == SDLK_DELETE || (sym & SDLK_SCANCODE_MASK)) return std::nullopt;
  return cp437_of(static_cast<char32_t>(sym));
}

}  // namespace

std::optional<std::uint8_t> next_cp437_of_utf8(std::string_view utf8, std::size_t& pos) {
  const auto c = next_utf8(utf8, pos);
  if (!c) {
    pos = utf8.size();  // a broken sequence ends the text
    return std::nullopt;
  }
  return cp437_of(*c);
}

KeyboardReader::KeyboardReader(Sink sink, std::span<const HotKey> hot_keys)
    : sink_(std::move(sink)), hot_keys_(hot_keys) {
  typed_.fill(-1);
  Uint16 used = 0;
  for (const HotKey& h : hot_keys_) used |= h.mods;
  for (const ModifierKey& m : kModifierKeys)
    if ((used & m.mod) != 0 && modifier_count_ < modifiers_.size())
      modifiers_[modifier_count_++].scancode = m.scancode;
}

KeyboardReader::HeldModifier* KeyboardReader::held_modifier(SDL_Scancode sc) {
  for (std::size_t i = 0; i < modifier_count_; ++i)
    if (modifiers_[i].scancode == sc) return &modifiers_[i];
  return nullptr;
}

void KeyboardReader::release_held() {
  for (;;) {
    HeldModifier* first = nullptr;
    for (std::size_t i = 0; i < modifier_count_; ++i) {
      HeldModifier& m = modifiers_[i];
      if ((m.state == HeldState::Held || m.state == HeldState::Swallowed) &&
          (!first || m.when < first->when))
        first = &m;
    }
    if (!first) return;
    first->state = HeldState::Delivered;
    sink_(first->down);
  }
}

WindowAction KeyboardReader::event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return key(e.key);
    case SDL_TEXTINPUT: text(e.text.text); return WindowAction::None;
    default: flush(); return WindowAction::None;
  }
}

const HotKey* KeyboardReader::hot_key(SDL_Scancode sc, Uint16 mod) const {
  for (const HotKey& h : hot_keys_)
    if (h.scancode == sc && (mod & h.mods) != 0) return &h;
  return nullptr;
}

WindowAction KeyboardReader::key(const SDL_KeyboardEvent& e) {
  flush();
  const SDL_Scancode sc = e.keysym.scancode;
  if (static_cast<int>(sc) < 0 || static_cast<int>(sc) >= SDL_NUM_SCANCODES) {
    return WindowAction::None;
  }
  const auto slot = static_cast<std::size_t>(sc);
  const bool down = e.state == SDL_PRESSED;
  const bool cancel =
      cancel_follows_ == (down ? CancelFollows::Down : CancelFollows::Up) && may_be_cancel(sc);
  cancel_follows_ = CancelFollows::No;
  const Modifiers mods = modifiers_of(e.keysym.mod);
  if (HeldModifier* m = held_modifier(sc)) {
    if (down) {
      if (m->state == HeldState::Up) {
        *m = {sc, HeldState::Held, make_stroke(named_key(sc, e.keysym.mod), 0, mods, true),
              ++presses_};
        return WindowAction::None;
      }
      if (m->state != HeldState::Delivered) return WindowAction::None;  // its repeats
    } else {
      const HeldState was = m->state;
      m->state = HeldState::Up;
      if (was == HeldState::Swallowed) return WindowAction::None;
      if (was == HeldState::Held) sink_(m->down);  // released alone: down, then up
    }
  } else if (down) {
    if (const HotKey* h = hot_key(sc, e.keysym.mod)) {
      for (std::size_t i = 0; i < modifier_count_; ++i)
        if (modifiers_[i].state == HeldState::Held) modifiers_[i].state = HeldState::Swallowed;
      swallowed_[slot] = true;
      return e.repeat ? WindowAction::None : h->action;
    }
    release_held();
  } else if (swallowed_[slot]) {
    swallowed_[slot] = false;
    return WindowAction::None;
  } else {
    release_held();
  }

  if (const Key k = cancel ? Key::Break : named_key(sc, e.keysym.mod); k != Key::None) {
    sink_(make_stroke(k, 0, mods, down));
    return WindowAction::None;
  }
  if (!down) {
    if (typed_[slot] >= 0) {
      sink_(make_stroke(Key::Char, static_cast<std::uint8_t>(typed_[slot]), mods, false));
    }
    typed_[slot] = -1;
    return WindowAction::None;
  }
  // A character key: its text event, if any, comes next.
  pending_ =
      Pending{sc, mods, layout_char(e.keysym.sym), (e.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0,
              (e.keysym.mod & KMOD_RALT) != 0};
  return WindowAction::None;
}

void KeyboardReader::text(const char* utf8) {
  const std::string_view s(utf8);
  std::size_t pos = 0;
  if (pending_) {
    const Pending p = *pending_;
    pending_.reset();
    const auto typed = next_cp437_of_utf8(s, pos);
    if (p.right_alt && !p.combination && typed && typed != p.layout_char) {
      // AltGr typed a character of the layout (like @ or { on Nordic keyboards).
      press_down(Pending{p.scancode, Modifiers{.shift = p.mods.shift}, typed, false, false},
                 *typed);
    } else if (p.combination || p.right_alt) {
      // Ctrl or Alt with the key: the key's own character, whatever text came with it.
      if (p.layout_char) press_down(p, *p.layout_char);
    } else if (typed) {
      press_down(p, *typed);
    }
  }
  // Text without a key of its own (composed characters): each is a key press.
  while (pos < s.size()) {
    const auto typed = next_cp437_of_utf8(s, pos);
    if (!typed) continue;
    sink_(make_stroke(Key::Char, *typed, {}, true));
    sink_(make_stroke(Key::Char, *typed, {}, false));
  }
}

// A character key whose text did not come: with Ctrl or Alt it is that combination (SDL sends
// no text for control characters); alone it typed nothing (a dead key) and is dropped.
void KeyboardReader::flush() {
  if (!pending_) return;
  const Pending p = *pending_;
  pending_.reset();
  if ((p.combination || p.right_alt) && p.layout_char) press_down(p, *p.layout_char);
}

void KeyboardReader::press_down(const Pending& p, std::uint8_t typed) {
  typed_[static_cast<std::size_t>(p.scancode)] = typed;
  sink_(make_stroke(Key::Char, typed, p.mods, true));
}

}  // namespace dim
