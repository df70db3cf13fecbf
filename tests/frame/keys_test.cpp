// The frame's keyboard hook, the event poll and the end sequence, on the test machine.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "frame/run_frame.h"
#include "notation/music.h"
#include "support/test_machine.h"

namespace dim {
namespace {

// Runs a started frame against the test machine. press() hands over a key at once, while
// machine.type() queues keys in the machine's script, where a wait picks them up. The hook sees a
// key first, and poll_events() then acts on what it noted. The machine is declared first because
// the other members are built on a reference to it.
struct FrameFixture : testing::Test {
  test::TestMachine machine;
  Screen screen{machine};
  Player player{machine};
  RunFrame frame{machine, screen, player};

  void SetUp() override {
    frame.start();
    // The screen needs the frame for the printer tests, where printing on the screen has to reach
    // the printer.
    screen.set_frame(&frame);
    screen.set_screen_mode(8);
  }
  void press(Key k, Modifiers m = {}) { machine.press(make_stroke(k, 0, m)); }
  void press_char(char c, Modifiers m = {}) {
    machine.press(make_stroke(Key::Char, static_cast<std::uint8_t>(c), m));
  }
  // Counts only the waits made for this reason, so a test can tell how many keys a pause took
  // before it ended.
  std::size_t waits_for(WaitFor w) const {
    std::size_t n = 0;
    for (const auto& r : machine.waits) n += r.what == w;
    return n;
  }
};

constexpr Modifiers kCtrl{.shift = false, .ctrl = true, .alt = false};
constexpr Modifiers kCtrlAlt{.shift = false, .ctrl = true, .alt = true};

TEST_F(FrameFixture, SpecialKeysNeverReachTheBuffer) {
  press(Key::NumLock, kCtrl);
  press(Key::Break, kCtrl);
  press(Key::ScrollLock, kCtrlAlt);  // with Alt: no effect at all
  EXPECT_FALSE(machine.key_waiting());
  press_char('c', kCtrl);  // Ctrl+C is an ordinary key for the hook
  ASSERT_TRUE(machine.key_waiting());
  // Ctrl with a letter gives the letter's place in the alphabet, so c is stored as 3.
  EXPECT_EQ(machine.read_key()->code, 3);
}

TEST_F(FrameFixture, PauseKeyHoldsUntilALetterWhichIsSwallowed) {
  // The script is filled before the poll because poll_events() returns only when the pause is
  // over.
  machine.type(Key::Shift);
  machine.type(Key::Ctrl);
  machine.type("a");
  press(Key::Pause);
  frame.poll_events();
  EXPECT_FALSE(frame.paused());
  EXPECT_EQ(waits_for(WaitFor::Paused), 3u);  // Shift and Ctrl did not resume
  EXPECT_FALSE(machine.key_waiting());        // nor was the letter typed
}

TEST_F(FrameFixture, CtrlBreakWhilePausedResumesTheNextOneBreaks) {
  machine.type(Key::Break, kCtrl);
  // Ctrl+NumLock pauses just as the Pause key does; the queued Ctrl+Break then only ends that
  // pause.
  press(Key::NumLock, kCtrl);
  frame.poll_events();
  EXPECT_FALSE(frame.paused());
  // An ordinary key goes into the buffer first, so the check that the break empties it has
  // something to clear.
  press_char('x');
  press(Key::Break, kCtrl);
  try {
    frame.poll_events();
    FAIL() << "no break";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, err::kBreak);
  }
  EXPECT_FALSE(machine.key_waiting());  // the buffer is emptied
  EXPECT_EQ(machine.console, "*Break*");
  EXPECT_EQ(screen.state.picture.text[0][0], '*');
}

TEST_F(FrameFixture, PrinterKeySwitchesTheCopyAndGoesOn) {
  press(Key::PrintScreen, kCtrl);
  // The hook only notes the request; the switch itself happens in poll_events().
  EXPECT_FALSE(frame.printer_copy());  // from the next poll on
  frame.poll_events();
  EXPECT_TRUE(frame.printer_copy());
  screen.print_line("hej");
  press(Key::PrintScreen, kCtrl);
  frame.poll_events();
  EXPECT_FALSE(frame.printer_copy());
  screen.print_line("inte");
  EXPECT_EQ(machine.printed, "hej\r\n");
  int stored = 0;
  while (machine.read_key()) ++stored;
  // Both presses of the printer key are also stored as keys, besides switching the copy.
  EXPECT_EQ(stored, 2);
}

TEST_F(FrameFixture, PrinterKeyWhilePausedSwitchesTheCopyAndThePauseGoesOn) {
  machine.type(Key::PrintScreen, kCtrl);  // goes down and up while paused
  machine.type("a");
  press(Key::Pause);
  frame.poll_events();
  EXPECT_FALSE(frame.paused());
  EXPECT_TRUE(frame.printer_copy());
  // The first wait takes the printer key, the second the letter.
  EXPECT_EQ(waits_for(WaitFor::Paused), 2u);  // the letter ended the pause, not the printer key
  EXPECT_TRUE(machine.script.empty());
  ASSERT_TRUE(machine.key_waiting());  // the printer key goes on, the letter does not
  EXPECT_EQ(machine.read_key()->key, Key::PrintScreen);
  EXPECT_FALSE(machine.key_waiting());
}

TEST_F(FrameFixture, PrinterFailureIsTheDeviceError) {
  machine.printer_error = err::kOutOfPaper;
  press(Key::PrintScreen, kCtrl);
  // Switching the copy on does not touch the printer, so the error appears only with the first
  // character put on the screen.
  frame.poll_events();
  try {
    screen.put_char('a');
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::kOutOfPaper);
  }
}

// clang-format off
TEST_F(FrameFixture, EndSequence) {
  struct Case {
    ErrorCode code;
    int status;
    bool waits;
  } cases[] = {{0, 0, false}, {err::kBreak, 0, true}, {err::kIllegalFunctionCall, 1, true},
               {err::kRequiresDos, 1, false}};
  for (const auto& c : cases) {
    // Each case has its own machine, because waits, console text and ends add up over a machine's
    // life.
    test::TestMachine m;
    Screen s(m);
    Player p(m);
    RunFrame f(m, s, p);
    f.start();
    s.set_screen_mode(8);
    // Answers the wait for a key in the cases that have one; the others leave it unread.
    m.type("q");
    EXPECT_EQ(f.end_sequence(c.code), c.status) << c.code;
    const bool waited = !m.waits.empty() && m.waits.back().what == WaitFor::Key;
    EXPECT_EQ(waited, c.waits) << c.code;
    EXPECT_EQ(m.console.find("Hit any key to return to system") != std::string::npos, c.waits) << c.code;
    EXPECT_EQ(m.display_open, c.code >= err::kFirstStartupFailure) << c.code;  // closed, unless never touched
    ASSERT_EQ(m.ends.size(), 1u);
    EXPECT_EQ(m.ends[0], c.code);
  }
}
// clang-format on

TEST_F(FrameFixture, EndSequenceStopsTheMusicAtOnce) {
  player.add_tone(ToneKind::Note, 175, 677);
  player.start_player();
  machine.sleep(std::nullopt);  // the note starts
  // Without a note sounding here, the check after the end sequence would pass even if nothing had
  // been stopped.
  ASSERT_TRUE(player.player_running());
  frame.end_sequence(0);
  EXPECT_FALSE(player.player_running());
  EXPECT_EQ(machine.speaker_offs.size(), 1u);
}

}  // namespace
}  // namespace dim
