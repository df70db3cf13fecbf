// The game as data: its scenes, each a table of steps in program-text order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cp437.h"

namespace dim {

// clang-format off
enum class SceneId : std::uint8_t {
  Title, Menu, Farewell, Info,
  Entrance, UpperFloor, DiningHall, Cellar, CorridorEnd, Kitchen, Fridge, Darkness,
  Attic, DustyRoom, FloorHole, AtticByHole, SecondKitchen, KeyFridge,
};
// clang-format on

// The variables that hold the answers. Three pairs of scenes share one.
// clang-format off
enum class Choice : std::uint8_t {
  Menu, Entrance, UpperFloorAndKeyFridge, DiningHallAndFloorHole, Cellar, CorridorEnd,
  KitchenAndSecondKitchen, Fridge, Attic, DustyRoom, AtticByHole,
  Count,
};
// clang-format on

enum class Op : std::uint8_t {
  SetScreenMode,  // number: the mode
  ClearScreen,
  SetColor,   // number: the foreground, or kNoArgument for none
  PrintLine,  // text
  Beep,
  AskNumber,  // text: the prompt; question_mark; choice
  Pause,      // number: seconds
  PlayMusic,  // text, or the computed text of `music`
  DrawPath,   // text; caption
  Test,       // choice == number: run the branch that follows, else skip it
  Jump,       // target
  EndProgram,
  Empty,              // a step that is its statement hook alone
  AssignMelody,       // melody := text
  OctaveLoopStart,    // octave := 0
  OctaveLoopAdvance,  // octave += 1; while octave <= 6 go back to the loop body
};

// The texts of the victory tune that are made while it plays.
enum class MusicText : std::uint8_t { Literal, OctaveString, MelodyReference };

inline constexpr int kNoArgument = -1;

struct Step {
  Op op;
  Cp437Text text;
  int number = 0;
  bool question_mark = true;
  Choice choice = Choice::Menu;
  SceneId target = SceneId::Title;
  MusicText music = MusicText::Literal;
  std::vector<Step> branch;  // Test: the steps that run when the test is equal
  std::string caption;       // DrawPath: what the drawing shows, in words (UTF-8)
};

struct Scene {
  SceneId id;
  const char* name;
  int label;  // 0: no label
  std::vector<Step> steps;
};

// The drawing string of the key that the victory shows (ASCII, so the same in code page 437).
std::string_view key_picture();

// All scenes in program-text order.
const std::vector<Scene>& program_scenes();

}  // namespace dim
