// Music strings: the notation that fills the tone queue of the player.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/frame_services.h"
#include "machine/machine.h"
#include "notation/grammar.h"
#include "notation/player.h"

namespace dim {

enum class Articulation : std::uint8_t { Normal, Legato, Staccato };

// Kept from call to call: a change made by one music string holds for every later one.
struct MusicSettings {
  std::uint8_t tempo = 120;
  std::uint8_t length = 4;
  std::uint8_t octave = 4;
  Articulation articulation = Articulation::Normal;
  bool background = false;
};

class Music {
 public:
  Music(Machine& machine, Player& player, FrameServices& frame, const VariableTable& vars);

  MusicSettings settings;

  // Queues the tones of a music string, starts the player and returns as the play mode says:
  // in foreground mode when at most the last tick of the music is left, in background mode as
  // soon as everything is queued.
  void play_music(std::string_view cp437);

 private:
  Machine& machine_;
  Player& player_;
  FrameServices& frame_;
  const VariableTable& vars_;
};

}  // namespace dim
