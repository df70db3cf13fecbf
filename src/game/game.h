// The scene runner and the whole run: start-up, the game from its first step, the end.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "console/input.h"
#include "console/screen.h"
#include "frame/run_frame.h"
#include "game/scenes.h"
#include "machine/machine.h"
#include "notation/grammar.h"
#include "notation/music.h"

namespace dim {

// The scenes laid out as one program: each step has its position, tests know where their
// branch ends, the label table gives the first step of each labelled scene.
struct Program {
  struct Line {
    const Step* step;
    std::size_t after_branch = 0;  // Test: the position after its branch
    std::size_t loop_body = 0;     // OctaveLoopAdvance: the first step of the loop body
  };
  std::vector<Line> lines;
  std::array<std::size_t, 18> scene_start{};
  std::vector<Label> labels;

  std::size_t start_of(SceneId id) const { return scene_start[static_cast<std::size_t>(id)]; }
};

const Program& the_program();

// Everything one run of the program needs, wired together.
class Runtime {
 public:
  explicit Runtime(Machine& machine);

  // Start-up, the game, the end sequence: returns the exit status.
  int run();

  Machine& machine;
  Screen screen;
  Player player;
  VariableTable variables;
  RunFrame frame;
  Input input;
  Music music;

 private:
  [[noreturn]] void play();
  std::size_t execute(std::size_t position);

  std::array<float, static_cast<std::size_t>(Choice::Count)> choices_{};
  std::uint16_t melody_;
  std::uint16_t octave_;
};

}  // namespace dim
