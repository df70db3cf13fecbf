// The real-time wait core under a machine of the test's own: what it asks of the machine's part
// (its events until a moment, a key of its own for a key wait), and the player's clock on the
// silent audio output.
#include "platform/live/live_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

#include "os/wait.h"

namespace dim {
namespace {

class FakeLiveMachine final : public LiveMachine {
 public:
  explicit FakeLiveMachine(const MachineOptions& options) : LiveMachine(options, {}) {
    make_clock(options, make_silent_audio_out);
  }
  ~FakeLiveMachine() override { end_clock(); }

  bool open_display() override { return true; }
  void close_display() override {}
  void console_write(std::uint8_t) override {}
  bool can_read_key() const override { return true; }

  const AudioOut* audio_out() { return clock().audio_out(); }

  // What the core asked of the machine's part.
  std::function<bool()> own_key = [] { return false; };
  int own_key_asked = 0;
  bool events_end_the_sleep = false;
  int event_waits = 0;
  std::optional<Clock::time_point> last_until;
  bool last_key_wait = false;
  std::optional<Clock::time_point> pause_moment(std::uint64_t tick) const {
    return time().pause_tick_moment(tick);
  }

 private:
  void poll_events() override {}
  bool wait_for_events(std::optional<Clock::time_point> until, Clock::time_point now,
                       bool key_wait) override {
    ++event_waits;
    last_until = until;
    last_key_wait = key_wait;
    if (events_end_the_sleep) return true;
    os::wait_for(os::kNoWaitHandle, wakeup().handle(), timeout_ms(until, now));
    return false;
  }
  bool key_for_wait() override {
    ++own_key_asked;
    return own_key();
  }
};

TEST(LiveMachine, AKeyOfTheMachinesOwnThatLeavesTheWaitRunningBeginsItAgain) {
  FakeLiveMachine m(MachineOptions{});
  m.own_key = [&] {
    m.deliver(make_stroke(Key::Shift, 0, {.shift = true}, true));
    return true;
  };
  m.events_end_the_sleep = true;  // a sleep that waited would come back at once
  Waiting w(m, WaitFor::Paused);
  EXPECT_EQ(m.own_key_asked, 1);
  w.sleep();  // the wait is still running: it begins again rather than sleeping
  EXPECT_EQ(m.own_key_asked, 2);
  EXPECT_EQ(m.event_waits, 0);
}

TEST(LiveMachine, ThePauseDeadlineIsTheMomentTheMachinesEventsAreWaitedUntil) {
  FakeLiveMachine m(MachineOptions{});
  const std::uint64_t until = m.pause_clock() + 2;
  {
    Waiting w(m, WaitFor::Pause);
    while (m.pause_clock() < until) w.sleep(until);
  }
  ASSERT_GE(m.event_waits, 1);
  EXPECT_EQ(m.last_until, m.pause_moment(until));
  EXPECT_TRUE(m.last_key_wait);
  EXPECT_EQ(m.own_key_asked, 1);  // asked at the wait's beginning only
}

// With nothing to listen on, the clock still ticks on time and its ticks end the wait.
TEST(LiveMachine, ThePlayersTicksWakeTheWaitOnTheSilentOutput) {
  FakeLiveMachine m(MachineOptions{});
  ASSERT_NE(m.audio_out(), nullptr);
  EXPECT_FALSE(m.audio_out()->available());
  std::atomic<int> ticks{0};
  m.set_player_tick([&] {
    PlayerLock lock(m);
    if (++ticks == 1) m.sound(ToneKind::Note, 20, 1000);
    if (ticks < 20) return false;
    m.speaker_off();
    m.stop_player_clock();
    return true;
  });
  m.start_player_clock();
  {
    Waiting w(m, WaitFor::Music);
    while (ticks < 20) w.sleep();
  }
  EXPECT_EQ(ticks, 20);
  EXPECT_FALSE(m.last_key_wait);
  m.finish();
}

}  // namespace
}  // namespace dim
