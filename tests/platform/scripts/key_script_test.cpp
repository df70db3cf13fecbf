/*
 * Scripts of keys and waits are parsed into items, turned into single strokes and handed out over
 * time, and each of these stages is tested here. parse_key_script gives the items, press_strokes
 * puts the modifiers around a key, and ScriptFeeder gives out keys either when a key wait asks or
 * when their tick has come. The feeder has no clock: the tests pass it the tick of each call, in
 * rising order.
 */
#include "platform/scripts/key_script.h"
#include "platform/scripts/script_feeder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dim {
namespace {

// The kind is left at its default, which stands for a stroke. typed is a code page 437 code, or 0
// for a key without a character.
ScriptItem key(Key k, std::uint8_t typed = 0, Modifiers m = {}) {
  ScriptItem item;
  item.stroke = make_stroke(k, typed, m);
  return item;
}
ScriptItem ch(std::uint8_t c, Modifiers m = {}) { return key(Key::Char, c, m); }
ScriptItem wait(double s) {
  ScriptItem item;
  item.kind = ScriptItem::Kind::Wait;
  item.seconds = s;
  return item;
}

// The order of the fields is Shift, Ctrl, Alt.
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kAlt{false, false, true};
constexpr Modifiers kShift{true, false, false};

// The sizes are asserted first, so the loop cannot run past the shorter list. That ASSERT leaves
// only this function, and the caller's remaining scripts are still tried. Of each item only the
// part its kind uses is compared.
void expect_items(const std::vector<ScriptItem>& got, const std::vector<ScriptItem>& want,
                  const std::string& script) {
  ASSERT_EQ(got.size(), want.size()) << script;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << script << " item " << i;
    if (want[i].kind == ScriptItem::Kind::Wait)
      EXPECT_DOUBLE_EQ(got[i].seconds, want[i].seconds) << script;
    else EXPECT_EQ(got[i].stroke, want[i].stroke) << script << " item " << i;
  }
}

struct ParseCase {
  std::string script;
  // In the file form line breaks are no keys and a line beginning with # is dropped. In the last
  // case below only {Enter} gives an Enter, "#2" gives nothing, and the # after "3 " is typed.
  bool file_form;
  std::vector<ScriptItem> want;
};

TEST(KeyScript, ParsesKeysEscapesNamesAndWaits) {
  // A letter's case in a name does not bring Shift with it: {Ctrl+C} is c with Ctrl alone. Shift
  // does change the letter: {Shift+a} types A.
  const std::vector<ParseCase> cases = {
      {"a1 ", false, {ch('a'), ch('1'), ch(' ')}},
      {"Z}", false, {ch('Z'), ch('}')}},
      // UTF-8 letters are typed as their code page 437 codes.
      {"åäöÅÄÖé", false, {ch(0x86), ch(0x84), ch(0x94), ch(0x8F), ch(0x8E), ch(0x99), ch(0x82)}},
      {"\\r\\n\\t\\e\\b\\\\\\{",
       false,
       {key(Key::Enter), key(Key::Enter), key(Key::Tab), key(Key::Esc), key(Key::Backspace),
        ch('\\'), ch('{')}},
      {"{Enter}{Esc}{Backspace}{Tab}{Del}{Ins}{Home}{End}",
       false,
       {key(Key::Enter), key(Key::Esc), key(Key::Backspace), key(Key::Tab), key(Key::Del),
        key(Key::Ins), key(Key::Home), key(Key::End)}},
      {"{Left}{Right}{Up}{Down}{PgUp}{PgDn}{F1}{F10}{F12}",
       false,
       {key(Key::Left), key(Key::Right), key(Key::Up), key(Key::Down), key(Key::PgUp),
        key(Key::PgDn), key(Key::F1), key(Key::F10), key(Key::F12)}},
      {"{Shift}{Ctrl}{Alt}{CapsLock}{NumLock}{ScrollLock}{Pause}{PrintScreen}",
       false,
       {key(Key::Shift), key(Key::Ctrl), key(Key::Alt), key(Key::CapsLock), key(Key::NumLock),
        key(Key::ScrollLock), key(Key::Pause), key(Key::PrintScreen)}},
      // The Break key is Ctrl+Pause: Ctrl comes with it.
      {"{Break}{Ctrl+Break}", false, {key(Key::Break, 0, kCtrl), key(Key::Break, 0, kCtrl)}},
      {"{Ctrl+C}{Alt+A}{Shift+Tab}{Ctrl+NumLock}{Ctrl+PrintScreen}{Ctrl+Left}",
       false,
       {ch('c', kCtrl), ch('a', kAlt), key(Key::Tab, 0, kShift), key(Key::NumLock, 0, kCtrl),
        key(Key::PrintScreen, 0, kCtrl), key(Key::Left, 0, kCtrl)}},
      {"{Ctrl+Alt+Del}{Shift+a}{Alt+7}",
       false,
       {key(Key::Del, 0, {false, true, true}), ch('A', kShift), ch('7', kAlt)}},
      {"{Wait 0.5}x{Wait 2}{Wait .25}", false, {wait(0.5), ch('x'), wait(2), wait(0.25)}},
      // Outside a file a line break is a key.
      {"1\n", false, {ch('1'), key(Key::Enter)}},
      {"# the menu\n1\r\n{Enter}\n#2\n\n3 # not a comment\n",
       true,
       {ch('1'), key(Key::Enter), ch('3'), ch(' '), ch('#'), ch(' '), ch('n'), ch('o'), ch('t'),
        ch(' '), ch('a'), ch(' '), ch('c'), ch('o'), ch('m'), ch('m'), ch('e'), ch('n'), ch('t')}},
  };
  for (const auto& c : cases)
    expect_items(
        parse_key_script(c.script, c.file_form ? KeyScriptForm::File : KeyScriptForm::Text), c.want,
        c.script);
}

TEST(KeyScript, RejectsMalformedScriptsNamingTheFault) {
  const struct {
    std::string script;
    bool file_form;
    // The message has to quote the faulty piece or name the fault, so that the writer of a script
    // can find it. "{Wait 9999999999}" is well formed and fails on its length, whereas "{Wait
    // 1e9}" fails because exponents are not accepted.
    std::string named;  // a part of the message
  } cases[] = {
      {"{Foo}", false, "{Foo}"},
      {"{}", false, "{}"},
      {"{Ctrl+}", false, "{Ctrl+}"},
      {"{Hyper+A}", false, "Hyper"},
      {"{Ctrl+@}", false, "{Ctrl+@}"},
      {"12{Enter", false, "unclosed"},
      {"{Enter\n}", true, "unclosed"},
      {"\\q", false, "\\q"},
      {"ab\\", false, "\\"},
      {"{Wait}", false, "{Wait}"},
      {"{Wait x}", false, "{Wait x}"},
      {"{Wait -1}", false, "{Wait -1}"},
      {"{Wait 1.2.3}", false, "{Wait 1.2.3}"},
      {"{Wait 1e9}", false, "{Wait 1e9}"},
      {"{Wait 9999999999}", false, "too long"},
      {"a\xff", false, "UTF-8"},
      {"\xe2\x98\x83", false, "U+2603"},  // a snowman: no code page 437 code
  };
  for (const auto& c : cases) {
    // Only KeyScriptError is caught: an exception of another type leaves the loop and fails the
    // test.
    try {
      parse_key_script(c.script, c.file_form ? KeyScriptForm::File : KeyScriptForm::Text);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const KeyScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST(KeyScript, WaitsAreRoundedToPlayerTicks) {
  // Rounded to the nearest tick, once for the whole wait. An hour counted as 3600 times the 583
  // ticks of one second would be 2098800, which is 1413 too many.
  EXPECT_EQ(wait_ticks(0), 0u);
  EXPECT_EQ(wait_ticks(0.5), 291u);       // 291.30
  EXPECT_EQ(wait_ticks(1), 583u);         // 582.61
  EXPECT_EQ(wait_ticks(3600), 2097387u);  // 2097386.72
}

// clang-format off
TEST(KeyScript, ModifiersAreHeldAroundTheKey) {
  // Modifiers go down in one order and come up in the reverse, with the key's own press and
  // release innermost.
  const auto strokes = press_strokes(make_stroke(Key::Del, 0, {false, true, true}));
  const std::vector<std::pair<Key, bool>> order = {
      {Key::Ctrl, true}, {Key::Alt, true}, {Key::Del, true}, {Key::Del, false}, {Key::Alt, false}, {Key::Ctrl, false}};
  ASSERT_EQ(strokes.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(strokes[i].key, order[i].first) << i;
    EXPECT_EQ(strokes[i].down, order[i].second) << i;
  }
  // A modifier's own stroke carries the state just after it: Ctrl is already set as it goes down,
  // and Alt is already gone as it comes up, leaving Ctrl.
  EXPECT_EQ(strokes[0].mods, (Modifiers{false, true, false}));  // Ctrl alone is held so far
  EXPECT_EQ(strokes[2].mods, (Modifiers{false, true, true}));
  EXPECT_EQ(strokes[4].mods, (Modifiers{false, true, false}));
  EXPECT_EQ(strokes[5].mods, Modifiers{});

  // Ctrl+C keeps its character code 3 on the way down.
  const auto c = press_strokes(make_stroke(Key::Char, 'c', kCtrl));
  ASSERT_EQ(c.size(), 4u);
  // Ctrl+C is four strokes, and the second is the C going down, so index 1 has the code.
  EXPECT_EQ(c[1].code, 3);

  // A modifier key on its own is held while it is down.
  const auto shift = press_strokes(make_stroke(Key::Shift, 0, {}));
  ASSERT_EQ(shift.size(), 2u);
  EXPECT_TRUE(shift[0].down && shift[0].mods.shift);
  EXPECT_TRUE(!shift[1].down && !shift[1].mods.shift);
}
// clang-format on

TEST(ScriptFeeder, UntimedKeysComeAtKeyWaitsAndTimedOnesAtTheirMoment) {
  // A wait makes the key after it timed, even a wait of 0; a key with no wait before it is left
  // for a key wait. So a and d are asked for, while b, c and e come by the clock.
  ScriptFeeder f(parse_key_script("a{Wait 1}b{Wait 0}cd{Wait 2}e", KeyScriptForm::Text));
  EXPECT_FALSE(f.next_due());
  EXPECT_EQ(f.key_for_wait(10)->base, 'a');
  EXPECT_EQ(f.next_due(), 10u + 583u);  // counted from the moment of a
  EXPECT_FALSE(f.key_for_wait(20));     // b is timed: a key wait does not take it
  // 592 is one tick short of b's moment, 10 + 583 = 593.
  EXPECT_TRUE(f.due(592).empty());
  // The call comes 7 ticks late and still gives both keys. c's wait of 0 counts from b, so c is
  // due at 593 as well.
  const auto at_593 = f.due(600);  // b, and c right after it at the same moment
  ASSERT_EQ(at_593.size(), 2u);
  EXPECT_EQ(at_593[0].base, 'b');
  EXPECT_EQ(at_593[1].base, 'c');
  EXPECT_FALSE(f.next_due());  // d waits for the next key wait
  // However much time passes, an untimed key is never due.
  EXPECT_TRUE(f.due(5000).empty());
  EXPECT_FALSE(f.exhausted());
  EXPECT_EQ(f.key_for_wait(700)->base, 'd');
  // One wait of two seconds is 1165.22 ticks and rounds to 1165, not to twice 583. It counts from
  // 700, when d was taken.
  EXPECT_EQ(f.next_due(), 700u + 1165u);
  EXPECT_EQ(f.due(1865).size(), 1u);
  EXPECT_TRUE(f.exhausted());
  EXPECT_FALSE(f.key_for_wait(2000));
}

TEST(ScriptFeeder, WaitsCountFromTheStartAndAddUp) {
  ScriptFeeder first(parse_key_script("{Wait 1}{Wait 1}x", KeyScriptForm::Text));
  // With no key before them the waits count from tick 0. Each is rounded by itself before they are
  // added, 583 + 583 = 1166, one more than a single {Wait 2} gives.
  EXPECT_EQ(first.next_due(), 1166u);

  // Waits at the end lead to no key.
  ScriptFeeder trailing(parse_key_script("a{Wait 3}", KeyScriptForm::Text));
  // Taking a leaves nothing but the wait, and a script with no key left counts as used up at once,
  // without its three seconds having to pass.
  trailing.key_for_wait(0);
  EXPECT_FALSE(trailing.next_due());
  EXPECT_TRUE(trailing.exhausted());
}

}  // namespace
}  // namespace dim
