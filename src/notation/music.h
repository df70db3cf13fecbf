// Music strings: the notation, the tone queue and the player that sounds it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "frame/events.h"
#include "frame/platform.h"
#include "notation/grammar.h"

namespace dim {

enum class Articulation : std::uint8_t { Normal, Legato, Staccato };

struct MusicSettings {
  std::uint8_t tempo = 120;
  std::uint8_t length = 4;
  std::uint8_t octave = 4;
  Articulation articulation = Articulation::Normal;
  bool background = false;
};

struct ToneEntry {
  std::uint8_t kind = 1;  // 1 note or rest, 0 the silence after a note
  std::uint16_t ticks = 0;
  std::uint16_t divisor = 18;
};

inline constexpr std::uint16_t kSilentDivisor = 18;

// The ring of tone entries shared by play_music and the player's tick, and the player itself.
class Player {
 public:
  static constexpr std::size_t kCapacity = 38;

  explicit Player(Machine& machine);

  // Converts units to ticks (v + v/2) and appends; false (nothing changed) when full.
  bool add_tone(std::uint8_t kind, std::uint16_t units, std::uint16_t divisor);
  void start_player();
  void stop_player();
  bool player_busy() const;
  bool player_running() const { return running_; }

  // One player tick; returns true when the program may be waiting for what changed.
  bool tick();

 private:
  Machine& machine_;
  std::array<ToneEntry, kCapacity> ring_{};
  std::size_t head_ = 0, count_ = 0;
  volatile unsigned notes_waiting_ = 0;
  volatile unsigned ticks_left_ = 0;
  volatile bool running_ = false;
};

class Music {
 public:
  Music(Machine& machine, Player& player, Frame& frame, const VariableTable& vars);

  MusicSettings settings;

  void play_music(std::string_view cp437);

 private:
  Machine& machine_;
  Player& player_;
  Frame& frame_;
  const VariableTable& vars_;
};

}  // namespace dim
