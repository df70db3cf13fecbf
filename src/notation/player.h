// The tone queue and the player that sounds it on the player clock's tick.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace dim {

struct ToneEntry {
  ToneKind kind = ToneKind::Note;
  std::uint16_t ticks = 0;
  std::uint16_t divisor = 18;
};

// Rests and silences: a tone far above hearing, so the speaker stays on without a sound.
inline constexpr std::uint16_t kSilentDivisor = 18;

// A fixed first-in first-out ring of tone entries. It is as full as the PC's 192-byte ring of
// 5-byte entries, which takes an entry only while no more than 187 bytes are in use.
class ToneQueue {
 public:
  static constexpr std::size_t kEntryBytes = 5;
  static constexpr std::size_t kMaxBytesInUse = 187;
  static constexpr std::size_t kCapacity = kMaxBytesInUse / kEntryBytes + 1;  // 38
  static_assert(kCapacity * kEntryBytes <= 192);

  bool full() const { return count_ * kEntryBytes > kMaxBytesInUse; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  void push(const ToneEntry& e) {
    entries_[(head_ + count_) % kCapacity] = e;
    ++count_;
  }
  ToneEntry pop() {
    const ToneEntry e = entries_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return e;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<ToneEntry, kCapacity> entries_{};
  std::size_t head_ = 0, count_ = 0;
};

// The player: takes entries off the queue on its clock's tick and sounds them. The tick may run
// on another thread (the desktop's audio callback): the queue changes only under PlayerLock, and
// what the program reads without the lock is atomic.
class Player {
 public:
  static constexpr std::size_t kCapacity = ToneQueue::kCapacity;

  explicit Player(Machine& machine);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Converts units to ticks (v + v/2) and appends; false (nothing changed) when full.
  bool add_tone(ToneKind kind, std::uint16_t units, std::uint16_t divisor);
  // Does nothing while the player runs; the first entry begins at the first tick.
  void start_player();
  // Drops what is queued and falls silent at once.
  void stop_player();
  // More than the last tick of the last note or rest is still to come.
  bool player_busy() const { return notes_waiting_ >= 2 || ticks_left_ >= 2; }
  bool player_running() const { return running_; }
  unsigned notes_waiting() const { return notes_waiting_; }
  unsigned ticks_left() const { return ticks_left_; }
  std::size_t entries_queued() const;

  // One player tick; returns true when the program may be waiting for what changed.
  bool tick();

 private:
  void halt();  // stop_player's work, with the tick held off by the caller

  Machine& machine_;
  ToneQueue queue_;
  std::atomic<unsigned> notes_waiting_{0};
  std::atomic<unsigned> ticks_left_{0};
  std::atomic<bool> running_{false};
};

}  // namespace dim
