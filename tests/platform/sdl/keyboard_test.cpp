// The desktop keyboard: SDL's key and text events, made by hand as SDL sends them for a layout,
// and the key strokes they become. No display is needed (SDL is not started).
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sdl/final_key.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/window.h"

namespace dim {

void PrintTo(const KeyStroke& k, std::ostream* os) {
  *os << "{key " << static_cast<int>(k.key) << ", base " << static_cast<int>(k.base) << ", code "
      << static_cast<int>(k.code) << (k.down ? ", down" : ", up") << (k.mods.shift ? " shift" : "")
      << (k.mods.ctrl ? " ctrl" : "") << (k.mods.alt ? " alt" : "") << "}";
}

namespace {

SDL_Event key_event(bool down, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod, bool repeat) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.type = e.type;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event down(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key_event(true, sc, sym, mod, false);
}
SDL_Event repeat(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key_event(true, sc, sym, mod, true);
}
SDL_Event up(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key_event(false, sc, sym, mod, false);
}
SDL_Event text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}
SDL_Event editing(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  e.edit.type = SDL_TEXTEDITING;
  std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
  return e;
}

KeyStroke ch(std::uint8_t typed, Modifiers mods = {}, bool is_down = true) {
  return make_stroke(Key::Char, typed, mods, is_down);
}
KeyStroke named(Key k, Modifiers mods = {}, bool is_down = true) {
  return make_stroke(k, 0, mods, is_down);
}

// The Swedish keys, as SDL reports them on a Swedish layout.
constexpr SDL_Keycode kSymAring = 0xE5, kSymAuml = 0xE4, kSymOuml = 0xF6;
constexpr std::uint8_t kCp437aring = 0x86, kCp437auml = 0x84, kCp437ouml = 0x94;
constexpr std::uint8_t kCp437Aring = 0x8F, kCp437eacute = 0x82;

struct Case {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<KeyStroke> want;
  int toggles = 0;   // full-screen switches asked of the window
  int actions = -1;  // what the window's keys asked of it, when not only full-screen switches
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// clang-format off
std::vector<Case> cases() {
  const SDL_Scancode kA = SDL_SCANCODE_A;
  return {
      {"PlainLetter", {down(kA, 'a'), text("a"), up(kA, 'a')}, {ch('a'), ch('a', {}, false)}},
      {"ShiftedLetter",
       {down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), down(kA, 'a', KMOD_LSHIFT), text("A"),
        up(kA, 'a', KMOD_LSHIFT), up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)},
       {named(Key::Shift, {.shift = true}), ch('A', {.shift = true}),
        ch('A', {.shift = true}, false), named(Key::Shift, {}, false)}},
      {"SwedishLetters",
       {down(SDL_SCANCODE_LEFTBRACKET, kSymAring), text("å"),
        up(SDL_SCANCODE_LEFTBRACKET, kSymAring), down(SDL_SCANCODE_APOSTROPHE, kSymAuml), text("ä"),
        down(SDL_SCANCODE_SEMICOLON, kSymOuml), text("ö"),
        down(SDL_SCANCODE_LEFTBRACKET, kSymAring, KMOD_RSHIFT), text("Å")},
       {ch(kCp437aring), ch(kCp437aring, {}, false), ch(kCp437auml), ch(kCp437ouml),
        ch(kCp437Aring, {.shift = true})}},
      {"AltGrTypesTheLayoutsCharacter",  // AltGr+2 is @ on Nordic keyboards
       {down(SDL_SCANCODE_2, '2', KMOD_RALT), text("@"), up(SDL_SCANCODE_2, '2', KMOD_RALT)},
       {ch('@'), ch('@', {.alt = true}, false)}},
      {"AltGrWithoutTextIsAltAndTheKey",
       {down(SDL_SCANCODE_X, 'x', KMOD_RALT), up(SDL_SCANCODE_X, 'x', KMOD_RALT)},
       {ch('x', {.alt = true}), ch('x', {.alt = true}, false)}},
      {"LeftAltGivesTheKeysOwnCharacter",
       {down(SDL_SCANCODE_X, 'x', KMOD_LALT), text("≈"), up(SDL_SCANCODE_X, 'x', KMOD_LALT)},
       {ch('x', {.alt = true}), ch('x', {.alt = true}, false)}},
      {"CtrlLetterWithoutTextIsTheControlCode",
       {down(SDL_SCANCODE_C, 'c', KMOD_LCTRL), up(SDL_SCANCODE_C, 'c', KMOD_LCTRL)},
       {ch('c', {.ctrl = true}), ch('c', {.ctrl = true}, false)}},
      {"CtrlLetterAtTheEndOfTheEvents",
       {down(SDL_SCANCODE_Z, 'z', KMOD_RCTRL)},
       {ch('z', {.ctrl = true})}},
      {"DeadKeyThenLetterIsTheComposedCharacter",
       {down(SDL_SCANCODE_EQUALS, 0xB4), up(SDL_SCANCODE_EQUALS, 0xB4), down(SDL_SCANCODE_E, 'e'),
        text("é"), up(SDL_SCANCODE_E, 'e')},
       {ch(kCp437eacute), ch(kCp437eacute, {}, false)}},
      {"ComposedTextWhileEditing",  // an input method shows its text, then sends it
       {down(SDL_SCANCODE_EQUALS, 0xB4), editing("´"), up(SDL_SCANCODE_EQUALS, 0xB4),
        down(SDL_SCANCODE_E, 'e'), editing(""), text("é"), up(SDL_SCANCODE_E, 'e')},
       {ch(kCp437eacute), ch(kCp437eacute, {}, false)}},
      {"TextOfSeveralCharactersIsOnePressEach",
       {down(kA, 'a'), text("aé"), up(kA, 'a')},
       {ch('a'), ch(kCp437eacute), ch(kCp437eacute, {}, false), ch('a', {}, false)}},
      {"CharacterWithoutCodePage437IsDropped", {down(kA, 'a'), text("€"), up(kA, 'a')}, {}},
      {"KeypadWithoutNumLockIsTheCursorKeys",
       {down(SDL_SCANCODE_KP_8, SDLK_KP_8), up(SDL_SCANCODE_KP_8, SDLK_KP_8),
        down(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), down(SDL_SCANCODE_KP_5, SDLK_KP_5),
        up(SDL_SCANCODE_KP_5, SDLK_KP_5)},
       {named(Key::Up), named(Key::Up, {}, false), named(Key::Del)}},
      {"KeypadWithNumLockTypesDigits",
       {down(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), text("8"),
        up(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM),
        down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM)},
       {ch('8'), ch('8', {}, false), named(Key::Enter)}},
      {"AltEnterBelongsToTheWindow",
       {down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
        down(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
        repeat(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), up(SDL_SCANCODE_LALT, SDLK_LALT),
        up(SDL_SCANCODE_RETURN, SDLK_RETURN), down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT),
        up(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT),
        down(SDL_SCANCODE_RETURN, SDLK_RETURN)},
       {named(Key::Enter)},
       2},
      // A lone Alt is held back until it is known whether a window key follows.
      {"LoneAltPassesOnWhenReleased",
       {down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
        repeat(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), up(SDL_SCANCODE_LALT, SDLK_LALT)},
       {named(Key::Alt, {.alt = true}), named(Key::Alt, {}, false)}},
      {"AltPassesOnBeforeTheKeyThatFollows",
       {down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), down(SDL_SCANCODE_X, 'x', KMOD_LALT),
        up(SDL_SCANCODE_X, 'x', KMOD_LALT), up(SDL_SCANCODE_LALT, SDLK_LALT)},
       {named(Key::Alt, {.alt = true}), ch('x', {.alt = true}), ch('x', {.alt = true}, false),
        named(Key::Alt, {}, false)}},
      {"AltBeforeTheReleaseOfAnEarlierKey",
       {down(SDL_SCANCODE_A, 'a'), text("a"), down(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
        up(SDL_SCANCODE_A, 'a', KMOD_RALT), up(SDL_SCANCODE_RALT, SDLK_RALT)},
       {ch('a'), named(Key::Alt, {.alt = true}), ch('a', {.alt = true}, false),
        named(Key::Alt, {}, false)}},
      {"AltOfAWindowKeyNeverReachesTheProgram",
       {down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), down(SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LALT),
        up(SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LALT), down(SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_LALT),
        up(SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_LALT), up(SDL_SCANCODE_LALT, SDLK_LALT)},
       {},
       0, 2},
      {"AKeyAfterAWindowKeyWhileAltIsStillDown",  // Alt goes down for the program first
       {down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), down(SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT),
        up(SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT), down(SDL_SCANCODE_X, 'x', KMOD_LALT),
        up(SDL_SCANCODE_X, 'x', KMOD_LALT), up(SDL_SCANCODE_LALT, SDLK_LALT)},
       {named(Key::Alt, {.alt = true}), ch('x', {.alt = true}), ch('x', {.alt = true}, false),
        named(Key::Alt, {}, false)},
       0, 1},
      {"CtrlPauseIsBreak",
       {down(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), down(SDL_SCANCODE_PAUSE, SDLK_PAUSE)},
       {named(Key::Break, {.ctrl = true}), named(Key::Pause)}},
      {"ReleaseOfTheCharacterTheKeyTyped",  // Shift let go first: the key's release is still 'A'
       {down(kA, 'a', KMOD_LSHIFT), text("A"), up(kA, 'a')},
       {ch('A', {.shift = true}), ch('A', {}, false)}},
  };
}
// clang-format on

class Keyboard : public testing::TestWithParam<Case> {};

TEST_P(Keyboard, EventsBecomeTheseStrokes) {
  const Case& c = GetParam();
  std::vector<KeyStroke> got;
  KeyboardReader reader([&](const KeyStroke& k) { got.push_back(k); }, Window::hot_keys());
  int toggles = 0, actions = 0;
  for (const SDL_Event& e : c.events) {
    const WindowAction a = reader.event(e);
    toggles += a == WindowAction::ToggleFullScreen;
    actions += a != WindowAction::None;
  }
  reader.flush();  // the end of a batch of events
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(toggles, c.toggles);
  EXPECT_EQ(actions, c.actions < 0 ? c.toggles : c.actions);
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, Keyboard, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// The system's Cancel key (Ctrl+Pause, which Wine sends with Num Lock's scan code) is Break, the
// press and the release the system names so; a Ctrl+Num Lock it does not name stays the pause
// key, and the name goes to no other key.
TEST(Keyboard, TheSystemsCancelKeyIsBreak) {
  std::vector<KeyStroke> got;
  KeyboardReader reader([&](const KeyStroke& k) { got.push_back(k); }, Window::hot_keys());
  const Uint16 ctrl_num = KMOD_LCTRL | KMOD_NUM;
  reader.cancel_key_follows(true);
  reader.event(down(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, ctrl_num));
  reader.cancel_key_follows(false);
  reader.event(up(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, ctrl_num));
  reader.event(down(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, ctrl_num));
  reader.cancel_key_follows(true);  // a press SDL made no key of, then another key
  reader.event(down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL));
  reader.cancel_key_follows(true);
  reader.event(down(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_LCTRL));
  const std::vector<KeyStroke> want = {
      named(Key::Break, {.ctrl = true}), named(Key::Break, {.ctrl = true}, false),
      named(Key::NumLock, {.ctrl = true}), named(Key::Ctrl, {.ctrl = true}),
      named(Key::Break, {.ctrl = true})};
  EXPECT_EQ(got, want);
}

// The final key read from the terminal, through the terminal's key decoder: the first key of
// what one read brought, Enter as the line feed the terminal turns it into.
TEST(FinalKey, BytesFromTheTerminal) {
  struct TerminalCase {
    std::string bytes;
    std::optional<KeyStroke> want;
  };
  const TerminalCase cases[] = {
      {"\r", named(Key::Enter)},
      {"\n", named(Key::Enter)},
      {"\x1b", named(Key::Esc)},
      {"\x1b[A", named(Key::Up)},
      {"\x7f", named(Key::Backspace)},
      {"\t", named(Key::Tab)},
      {"\x03", ch('c', {.ctrl = true})},
      {"xy", ch('x')},
      {"å", ch(kCp437aring)},
      {"€", std::nullopt},  // outside code page 437: no key
  };
  for (const TerminalCase& c : cases) EXPECT_EQ(final_key(c.bytes), c.want) << c.bytes;
}

}  // namespace
}  // namespace dim
