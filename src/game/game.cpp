/*
 * Flattens the scene tables into one list of steps and runs it by position, starting at 0. Each
 * executed step acts on the screen, the input, the music or the stored answers and yields the next
 * position: the one after it, a scene's start, the end of a skipped branch or the body of the
 * octave loop. A run normally ends with a ProgramEnd exception, and run() hands its code to the
 * frame's end sequence.
 */
#include "game/game.h"

#include <string>
#include <variant>

#include "notation/draw.h"

namespace dim {

namespace {

// A branch is laid out right behind its test, so a test that holds simply goes on to the next
// position. The menu's first test is at 21 and its one-step branch at 22, which makes after_branch
// 23.
void lay_out(Program& p, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    const std::size_t at = p.lines.size();
    p.lines.push_back({&s});
    if (s.op == Op::Test) {
      lay_out(p, s.branch);
      // Indexed afresh, because the recursion may have moved the vector's storage.
      p.lines[at].after_branch = p.lines.size();
    }
  }
}

Program build_program() {
  Program p;
  for (const Scene& scene : program_scenes()) {
    p.scene_start[static_cast<std::size_t>(scene.id)] = p.lines.size();
    // Label 0 marks a scene without a label, which gets no entry.
    if (scene.label) p.labels.push_back({static_cast<std::uint16_t>(scene.label), p.lines.size()});
    lay_out(p, scene.steps);
  }
  std::size_t body = 0;
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    if (p.lines[i].step->op == Op::OctaveLoopStart) body = i + 1;
    if (p.lines[i].step->op == Op::OctaveLoopAdvance) p.lines[i].loop_body = body;
  }
  return p;
}

// The decimal text of a whole number: a blank before a value of zero or more.
std::string number_text(int n) { return (n >= 0 ? " " : "") + std::to_string(n); }

}  // namespace

const Program& the_program() {
  static const Program p = build_program();
  return p;
}

Runtime::Runtime(Machine& m)
    : machine(m),
      screen(m),
      player(m),
      frame(m, screen, player),
      input(screen, m, frame),
      music(m, player, frame, variables),
      melody_(variables.add(Cp437Text{})),
      octave_(variables.add(std::int16_t{0})) {
  // The frame is built from the screen, so the screen can learn of the frame only here.
  screen.set_frame(&frame);
  screen.set_music_playing([this] { return player.player_running(); });
  frame.set_labels(the_program().labels);
}

int Runtime::run() {
  ErrorCode code = 0;
  try {
    frame.start();
    play();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  return frame.end_sequence(code);
}

void Runtime::play() {
  std::size_t position = 0;
  for (;;) {
    // Outside the try: a break taken here throws ProgramEnd straight to run().
    frame.statement_hook();
    try {
      position = execute(position);
    } catch (const RuntimeError& e) {
      // A step that throws leaves position unchanged, so the report names the failing step.
      frame.report_error(e.code, position);
    }
  }
}

std::size_t Runtime::execute(std::size_t position) {
  const Program& program = the_program();
  const Program::Line& line = program.lines.at(position);
  const Step& s = *line.step;
  float& choice = choices_[static_cast<std::size_t>(s.choice)];
  switch (s.op) {
    case Op::SetScreenMode: screen.set_screen_mode(s.number); break;
    case Op::ClearScreen: screen.clear_screen(); break;
    case Op::SetColor:
      if (s.number == kNoArgument) screen.set_color({});
      else screen.set_color({s.number});
      break;
    case Op::PrintLine: screen.print_line(s.text); break;
    case Op::Beep: screen.beep(); break;
    case Op::AskNumber: choice = input.ask_number(s.text, s.question_mark); break;
    case Op::Pause: input.pause(s.number); break;
    case Op::PlayMusic:
      switch (s.music) {
        case MusicText::Literal: music.play_music(s.text); break;
        case MusicText::OctaveString:
          music.play_music("O" + number_text(std::get<std::int16_t>(variables[octave_])));
          break;
        case MusicText::MelodyReference:
          music.play_music("X" + variable_reference(melody_, VarType::Text));
          break;
      }
      break;
    case Op::DrawPath:
      draw_path(screen, variables, s.text);
      if (!s.caption.empty()) screen.describe_drawing(s.caption);
      break;
    case Op::Test:
      if (choice == static_cast<float>(s.number)) break;  // exact equality of Single values
      return line.after_branch;
    case Op::Jump: return program.start_of(s.target);
    // Needs no break: end_program() throws.
    case Op::EndProgram: frame.end_program();
    case Op::Empty: break;
    case Op::AssignMelody: variables[melody_] = s.text; break;
    case Op::OctaveLoopStart: variables[octave_] = std::int16_t{0}; break;
    case Op::OctaveLoopAdvance: {
      auto& octave = std::get<std::int16_t>(variables[octave_]);
      octave = static_cast<std::int16_t>(octave + 1);
      // Octaves 0 to 6 play, seven passes; at 7 the loop falls through.
      if (octave <= 6) return line.loop_body;
      break;
    }
  }
  return position + 1;
}

}  // namespace dim
