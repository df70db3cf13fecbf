#include "platform/headless/headless_machine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "machine/clocks.h"
#include "machine/errors.h"
#include "os/translate.h"
#include "platform/recording/console_echo.h"

namespace dim {

HeadlessMachine::HeadlessMachine(const MachineOptions& options)
    : recording_(options),
      script_(options.keys, options.script, wakeup_.handle()),
      printer_(options.printer) {
  if (recording_.wav()) speaker_ = std::make_unique<Speaker>(options.volume);
}

HeadlessMachine::~HeadlessMachine() {
  if (finished_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // Reported by finish() when the run ends normally; here the run is ending on another error.
  }
}

void HeadlessMachine::finish() {
  if (finished_) return;
  finished_ = true;
  stop_thrown_ = true;  // the run is over: nothing more to stop
  // The speaker works a few samples ahead: hand out the rest so the last edge is recorded.
  if (speaker_ && recording_.wav()->ok()) render_samples(Speaker::kLookahead);
  echo_line_end();  // a report the end left without its line end
  recording_.finish();
}

void HeadlessMachine::stop_if_asked() {
  if (!stop_.end_requested() || stop_thrown_) return;
  stop_thrown_ = true;
  throw ProgramEnd{0};
}

bool HeadlessMachine::open_display() {
  display_open_ = true;
  return true;
}

void HeadlessMachine::close_display() {
  // The last picture: the screen as the program leaves it, before the text console returns.
  if (display_open_) recording_.last_picture(shown());
  display_open_ = false;
}

// ---- Waits -------------------------------------------------------------------------------------

void HeadlessMachine::wait_begin(WaitFor what) {
  stop_if_asked();
  waits_.push_back(what);
  begin(what);
}

void HeadlessMachine::wait_end() {
  if (!waits_.empty()) waits_.pop_back();
}

void HeadlessMachine::begin(WaitFor what) {
  recording_.wait_begun(now_, what, shown());
  echo_pending();  // a prompt is there before its wait
  recording_.check();
  deliver_due();
  if (is_key_wait(what)) script_.type_key_for_wait(*this, now_);
}

void HeadlessMachine::sleep(std::optional<std::uint64_t> pause_deadline) {
  stop_if_asked();
  const bool key_wait = !waits_.empty() && is_key_wait(waits_.back());
  if (deliver_due()) return;

  std::optional<std::uint64_t> deadline;
  if (pause_deadline) deadline = *pause_deadline * kPlayerTicksPerPauseTick;
  if (deadline && *deadline <= now_) return;

  // The program sleeps on in a key wait that has no time limit: the key it got did not end it
  // (a Shift while paused), so it begins again at once, with the next key of the script.
  if (key_wait && !deadline && script_.next_is_untimed_key()) {
    begin(waits_.back());
    return;
  }

  for (;;) {
    stop_if_asked();
    const auto item = script_.next_due();
    if (!clock_running_ && !deadline && !item) {
      if (!key_wait) throw std::logic_error("the program waits for music that is not playing");
      // Only a key can end the wait: more of a script that is still arriving, or the end.
      if (script_.wait_for_more()) return;
      stop_if_asked();
      echo_line_end();  // the message of the stop on a line of its own
      throw MachineStop{3, tr("the key script ran out while the program waits for a key")};
    }

    // The next moment at which something other than a player tick happens.
    std::optional<std::uint64_t> target = deadline;
    if (item) target = target ? std::min(*target, *item) : *item;

    if (clock_running_ && (!target || now_ + 1 <= *target)) {
      advance_to(now_ + 1);
      bool wake = player_tick();
      if (!clock_running_) wake = true;  // the player stopped: whatever waited for it may go on
      if (deliver_due()) wake = true;
      if (deadline && now_ >= *deadline) wake = true;
      if (wake) return;
      continue;
    }
    advance_to(*target);
    deliver_due();
    return;
  }
}

void HeadlessMachine::advance_to(std::uint64_t t) {
  // Every change of tone made at tick t lands on the sample of tick t in the recording.
  if (speaker_) {
    const std::uint64_t want = sample_of_player_tick(t) - speaker_->time();
    if (render_samples(want) < want) {
      // Asked to stop during a long stretch of sound: time stands where the sound got to.
      while (now_ < t && sample_of_player_tick(now_ + 1) <= speaker_->time()) ++now_;
      recording_.check();
      stop_if_asked();
    }
    recording_.check();
  }
  now_ = t;
}

std::uint64_t HeadlessMachine::render_samples(std::uint64_t count) {
  std::int16_t buffer[4096];
  std::uint64_t done = 0;
  while (done < count) {
    if (stop_.end_requested() && !stop_thrown_) break;
    if (!recording_.wav()->ok()) break;  // the disk is full: nothing more goes in
    if (recording_.wav()->full()) {
      // Nothing more can be recorded: the sound is not computed any more, and time passes as
      // it does without a recording.
      speaker_.reset();
      return count;
    }
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - done, std::size(buffer)));
    if (speaker_->silent()) {
      // Hours of a wait in silence cost only their writing.
      speaker_->skip(n);
      recording_.wav()->write_silence(n);
    } else {
      speaker_->render(buffer, n);
      recording_.wav()->write(buffer, n);
    }
    done += n;
  }
  return done;
}

// ---- Sound -------------------------------------------------------------------------------------

void HeadlessMachine::sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  recording_.tone(now_, kind, ticks, divisor);
  // The silences carry an inaudible divisor, as on the PC.
  if (speaker_) speaker_->set_divisor(divisor);
}

void HeadlessMachine::speaker_off() {
  recording_.speaker_off(now_);
  if (speaker_) speaker_->off();
}

void HeadlessMachine::bell() {
  recording_.bell(now_);
  if (speaker_) speaker_->bell();
}

// ---- Console, printer, trace -------------------------------------------------------------------

void HeadlessMachine::console_write(std::uint8_t c) { echo_to_terminal(c); }

void HeadlessMachine::trace_entry(std::string_view cp437_text, std::optional<float> value,
                                  std::string_view rejection) {
  recording_.entry(now_, cp437_text, value, rejection);
}

void HeadlessMachine::trace_end(std::uint16_t code) { recording_.end(now_, code); }

std::unique_ptr<Machine> make_headless_machine(const MachineOptions& options) {
  return std::make_unique<HeadlessMachine>(options);
}

}  // namespace dim
