// The music player: a countdown of the sounding entry, run on every tick of the player clock.
#include "notation/player.h"

namespace dim {

Player::Player(Machine& machine) : machine_(machine) {
  machine_.set_player_tick([this] { return tick(); });
}

Player::~Player() {
  // Under the lock: the tick may be running on the audio thread right now.
  PlayerLock lock(machine_);
  machine_.set_player_tick(nullptr);
}

bool Player::add_tone(ToneKind kind, std::uint16_t units, std::uint16_t divisor) {
  const auto ticks = static_cast<std::uint16_t>(units + units / 2);
  // Appending and counting are one step the tick must not split; the fill it reads for the
  // test is the tick's too.
  PlayerLock lock(machine_);
  if (queue_.full()) return false;
  queue_.push({kind, ticks, divisor});
  if (kind == ToneKind::Note) ++notes_waiting_;
  return true;
}

std::size_t Player::entries_queued() const {
  PlayerLock lock(machine_);
  return queue_.size();
}

void Player::start_player() {
  PlayerLock lock(machine_);
  if (running_) return;
  running_ = true;
  machine_.start_player_clock();
}

void Player::stop_player() {
  PlayerLock lock(machine_);
  halt();
}

void Player::halt() {
  const bool was_running = running_;
  queue_.clear();
  notes_waiting_ = 0;
  ticks_left_ = 0;
  running_ = false;
  if (was_running) machine_.speaker_off();
  machine_.stop_player_clock();
}

bool Player::tick() {
  // Constant work: a countdown, or one entry off the queue.
  unsigned left = ticks_left_;
  if (left > 0) {
    ticks_left_ = --left;
    if (left > 0) return left == 1;
  }
  if (queue_.empty()) {
    halt();
    return true;
  }
  const ToneEntry e = queue_.pop();
  if (e.kind == ToneKind::Note) --notes_waiting_;
  ticks_left_ = e.ticks;
  machine_.sound(e.kind, e.ticks, e.divisor);
  return true;
}

}  // namespace dim
