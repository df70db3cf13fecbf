#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace dim {
namespace {

struct Case {
  const char* what;
  WebKeyEvent event;
  std::optional<KeyStroke> stroke;
};

TEST(WebKeys, PlacesAndMeaningsGiveThePcsKeysAndCharacters) {
  const Case cases[] = {
      {"Enter", {.code = "Enter", .key = "Enter"}, make_stroke(Key::Enter, 0, {})},
      {"key pad Enter", {.code = "NumpadEnter", .key = "Enter"}, make_stroke(Key::Enter, 0, {})},
      {"a digit", {.code = "Digit7", .key = "7"}, make_stroke(Key::Char, '7', {})},
      {"key pad digit", {.code = "Numpad7", .key = "7"}, make_stroke(Key::Char, '7', {})},
      {"key pad Home", {.code = "Numpad7", .key = "Home"}, make_stroke(Key::Home, 0, {})},
      {"key pad 5 off", {.code = "Numpad5", .key = "Clear"}, std::nullopt},
      {"å", {.code = "BracketLeft", .key = "å"}, make_stroke(Key::Char, 0x86, {})},
      {"Ä",
       {.code = "Quote", .key = "Ä", .shift = true},
       make_stroke(Key::Char, 0x8E, {.shift = true})},
      {"ö", {.code = "Semicolon", .key = "ö"}, make_stroke(Key::Char, 0x94, {})},
      {"space", {.code = "Space", .key = " "}, make_stroke(Key::Char, ' ', {})},
      {"AltGr+2",
       {.code = "Digit2", .key = "@", .ctrl = true, .alt = true, .alt_graph = true},
       make_stroke(Key::Char, '@', {})},
      {"Ctrl+C",
       {.code = "KeyC", .key = "c", .ctrl = true},
       make_stroke(Key::Char, 'c', {.ctrl = true})},
      {"Ctrl+Left",
       {.code = "ArrowLeft", .key = "ArrowLeft", .ctrl = true},
       make_stroke(Key::Left, 0, {.ctrl = true})},
      {"Alt+A, whatever the layout typed",
       {.code = "KeyA", .key = "å", .alt = true},
       make_stroke(Key::Char, 'a', {.alt = true})},
      {"a dead key", {.code = "BracketRight", .key = "Dead"}, std::nullopt},
      {"a character the code page lacks", {.code = "KeyE", .key = "€"}, std::nullopt},
      {"Pause", {.code = "Pause", .key = "Pause"}, make_stroke(Key::Pause, 0, {})},
      {"Ctrl+Pause",
       {.code = "Pause", .key = "Cancel", .ctrl = true},
       make_stroke(Key::Break, 0, {.ctrl = true})},
      {"Ctrl+Scroll Lock",
       {.code = "ScrollLock", .key = "ScrollLock", .ctrl = true},
       make_stroke(Key::ScrollLock, 0, {.ctrl = true})},
      {"the text of a touch keyboard", {.code = "", .key = "3"}, make_stroke(Key::Char, '3', {})},
      // The page's chords, for keys a laptop or the browser does not give.
      {"chord: Pause",
       {.code = "KeyP", .key = "p", .ctrl = true, .alt = true},
       make_stroke(Key::Pause, 0, {})},
      {"chord: Ctrl+Break",
       {.code = "KeyB", .key = "b", .ctrl = true, .alt = true},
       make_stroke(Key::Break, 0, {.ctrl = true})},
      {"chord: Ctrl+Print Screen",
       {.code = "KeyS", .key = "s", .ctrl = true, .alt = true},
       make_stroke(Key::PrintScreen, 0, {.ctrl = true})},
      {"chord: Ctrl+T",
       {.code = "KeyT", .key = "t", .ctrl = true, .alt = true},
       make_stroke(Key::Char, 't', {.ctrl = true})},
      {"AltGr+P is no chord",
       {.code = "KeyP", .key = "p", .ctrl = true, .alt = true, .alt_graph = true},
       make_stroke(Key::Char, 'p', {})},
  };
  for (const Case& c : cases) {
    WebKeyboard keyboard;
    EXPECT_EQ(keyboard.stroke(c.event), c.stroke) << c.what;
  }
}

TEST(WebKeys, AKeyGoesUpAsTheStrokeItsGoingDownGave) {
  WebKeyboard keyboard;
  // The pause chord goes up as Pause, without the Ctrl that would make it a break, and not as
  // a P that would end the pause it began.
  ASSERT_TRUE(keyboard.stroke({.code = "KeyP", .key = "p", .ctrl = true, .alt = true}));
  EXPECT_EQ(keyboard.stroke({.code = "KeyP", .key = "p", .down = false, .ctrl = true, .alt = true}),
            make_stroke(Key::Pause, 0, {}, false));
  // A character key goes up with its character, with the modifiers held then.
  ASSERT_TRUE(keyboard.stroke({.code = "Quote", .key = "ä"}));
  EXPECT_EQ(keyboard.stroke({.code = "Quote", .key = "Ä", .down = false, .shift = true}),
            make_stroke(Key::Char, 0x84, {.shift = true}, false));
  // A dead key gave nothing going down and gives nothing going up; a named key that went down
  // before the page had the keyboard still goes up.
  EXPECT_FALSE(keyboard.stroke({.code = "BracketRight", .key = "Dead"}));
  EXPECT_FALSE(keyboard.stroke({.code = "BracketRight", .key = "Dead", .down = false}));
  EXPECT_EQ(keyboard.stroke({.code = "ShiftLeft", .key = "Shift", .down = false}),
            make_stroke(Key::Shift, 0, {}, false));
  EXPECT_FALSE(keyboard.stroke({.code = "KeyQ", .key = "q", .down = false}));
  // Repeats of a key held down, and many keys down at once, still go up.
  std::vector<std::string> codes;
  for (int i = 0; i < 20; ++i) codes.push_back("Key" + std::string(1, static_cast<char>('A' + i)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(keyboard.stroke({.code = "KeyZ", .key = "z"}));
  for (const auto& c : codes) ASSERT_TRUE(keyboard.stroke({.code = c, .key = "x"}));
  EXPECT_EQ(keyboard.stroke({.code = codes.back(), .key = "x", .down = false}),
            make_stroke(Key::Char, 'x', {}, false));
}

}  // namespace
}  // namespace dim
