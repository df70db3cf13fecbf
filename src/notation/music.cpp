// Music strings: commands read one at a time, turned into tone and silence entries on the queue.
#include "notation/music.h"

#include <optional>

#include "machine/clocks.h"
#include "machine/errors.h"

namespace dim {
namespace {

[[noreturn]] void fail(ErrorCode code = err::kIllegalFunctionCall) { throw RuntimeError(code); }

// The twelve semitones of octave 6, in whole hertz, C to B.
constexpr std::uint16_t kPitches[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                        5920, 6272, 6645, 7040, 7459, 7902};

constexpr std::uint8_t kTopOctave = 6;
constexpr std::uint8_t kMaxLength = 64;
constexpr std::uint8_t kMinTempo = 32;
constexpr std::uint8_t kMaxNoteNumber = 84;
constexpr std::uint32_t kUnitsPerMinute = 96000;  // length units of a whole note at tempo 1
// The called string and five nested texts.
constexpr std::size_t kMaxTexts = 6;

// Semitone (1 to 12) of a note name, 0 where the name is invalid: flat, natural, sharp.
struct NoteName {
  std::uint8_t letter;
  std::uint8_t flat, natural, sharp;
};
// clang-format off
constexpr NoteName kNoteNames[] = {
    {'C', 0, 1, 2},  {'D', 2, 3, 4},   {'E', 4, 5, 0},    {'F', 0, 6, 7},
    {'G', 7, 8, 9},  {'A', 9, 10, 11}, {'B', 11, 12, 0},
};
// clang-format on

constexpr const NoteName& note_name(std::uint8_t letter) {
  for (const auto& n : kNoteNames)
    if (n.letter == letter) return n;
  throw RuntimeError(err::kIllegalFunctionCall);  // not a note letter: never compiles
}

std::uint16_t divisor_of(std::uint8_t octave, std::uint8_t semitone) {
  const unsigned shift = kTopOctave - octave;
  const unsigned table = kPitches[semitone - 1];
  const unsigned hertz = shift == 0 ? table : (table + (1u << (shift - 1))) >> shift;  // half up
  return static_cast<std::uint16_t>(kTimerInput / hertz);
}

enum class Outcome { Done, QueueFull };

// What lives for one call of play_music.
struct Call {
  MusicSettings& settings;
  Player& player;
  const VariableTable& vars;

  std::array<CommandCursor, kMaxTexts> stack{};
  std::size_t depth = 0;
  bool queued = false;
  bool silence_pending = false;
  // A text that X asks to run once the command is over and its cursor back on the stack.
  const Cp437Text* substring = nullptr;

  void push(const CommandCursor& c) { stack[depth++] = c; }
  CommandCursor pop() { return stack[--depth]; }
};

using Operation = Outcome (*)(Call&, CommandCursor&, CommandNumber);

// The low eight bits that N, O, P, T and L test and use.
unsigned low8(CommandNumber n) { return static_cast<std::uint16_t>(n.value) & 0xFFu; }

unsigned required_low8(CommandNumber n) {
  if (!n.present) fail();
  return low8(n);
}

// A note's own length: the default at the end of the text or where no digits stand.
std::uint8_t read_length(Call& call, CommandCursor& cur) {
  const auto c = cur.next();
  if (!c) return call.settings.length;
  const unsigned length = read_digits(cur, *c) & 0xFFu;
  if (length == 0) return call.settings.length;
  if (length > kMaxLength) fail();
  return static_cast<std::uint8_t>(length);
}

// Length units of a note or rest of `length`, with the dots that follow it.
std::uint16_t read_duration(Call& call, CommandCursor& cur, std::uint8_t length) {
  auto units =
      static_cast<std::uint16_t>(kUnitsPerMinute / (unsigned{call.settings.tempo} * length));
  std::uint16_t added = units;
  std::optional<std::uint8_t> c;
  while ((c = cur.next()) && *c == '.') {
    added = static_cast<std::uint16_t>(added / 2);
    units = static_cast<std::uint16_t>(units + added);
  }
  if (c) cur.back();
  return units;
}

Outcome queue_rest(Call& call, std::uint16_t units) {
  call.queued = true;
  return call.player.add_tone(ToneKind::Note, units, kSilentDivisor) ? Outcome::Done
                                                                     : Outcome::QueueFull;
}

// A note's tone and the silence that its articulation leaves after it. When only the silence
// found the queue full, the command runs again for the silence alone.
Outcome queue_note(Call& call, std::uint16_t units, std::uint16_t divisor) {
  std::uint16_t tone = units, silence = 0;
  switch (call.settings.articulation) {
    case Articulation::Normal:
      tone = static_cast<std::uint16_t>(7u * units / 8);
      silence = static_cast<std::uint16_t>(units / 8);
      break;
    case Articulation::Staccato:
      tone = static_cast<std::uint16_t>(3u * units / 4);
      silence = static_cast<std::uint16_t>(units / 4);
      break;
    case Articulation::Legato: break;
  }
  if (!call.silence_pending) {
    call.queued = true;
    if (!call.player.add_tone(ToneKind::Note, tone, divisor)) return Outcome::QueueFull;
  }
  if (silence > 0 && !call.player.add_tone(ToneKind::Silence, silence, kSilentDivisor)) {
    call.silence_pending = true;
    return Outcome::QueueFull;
  }
  call.silence_pending = false;
  return Outcome::Done;
}

// A to G, with accidental, length and dots.
template <std::uint8_t Letter>
Outcome letter_note(Call& call, CommandCursor& cur, CommandNumber) {
  constexpr const NoteName& name = note_name(Letter);
  std::uint8_t semitone = name.natural;
  if (const auto c = cur.next()) {
    if (*c == '#' || *c == '+') semitone = name.sharp;
    else if (*c == '-') semitone = name.flat;
    else cur.back();
  }
  if (semitone == 0) fail();
  const std::uint8_t length = read_length(call, cur);
  const std::uint16_t units = read_duration(call, cur, length);
  return queue_note(call, units, divisor_of(call.settings.octave, semitone));
}

// N: a note by its number across all octaves, 0 a rest. Its length can only follow a ";".
Outcome numbered_note(Call& call, CommandCursor& cur, CommandNumber n) {
  const unsigned number = required_low8(n);
  if (number > kMaxNoteNumber) fail();
  const std::uint8_t length = read_length(call, cur);
  const std::uint16_t units = read_duration(call, cur, length);
  if (number == 0) return queue_rest(call, units);
  const auto octave = static_cast<std::uint8_t>((number - 1) / 12);
  const auto semitone = static_cast<std::uint8_t>((number - 1) % 12 + 1);
  return queue_note(call, units, divisor_of(octave, semitone));
}

// P: a rest whose number is its length.
Outcome pause_rest(Call& call, CommandCursor& cur, CommandNumber n) {
  const unsigned length = required_low8(n);
  if (length > kMaxLength) fail();
  if (length == 0) return Outcome::Done;
  return queue_rest(call, read_duration(call, cur, static_cast<std::uint8_t>(length)));
}

Outcome set_octave(Call& call, CommandCursor&, CommandNumber n) {
  const unsigned octave = required_low8(n);
  if (octave > kTopOctave) fail();
  call.settings.octave = static_cast<std::uint8_t>(octave);
  return Outcome::Done;
}

Outcome set_tempo(Call& call, CommandCursor&, CommandNumber n) {
  const unsigned tempo = low8(n);  // absent counts as 1, too slow like any other below 32
  if (tempo < kMinTempo) fail();
  call.settings.tempo = static_cast<std::uint8_t>(tempo);
  return Outcome::Done;
}

Outcome set_length(Call& call, CommandCursor&, CommandNumber n) {
  const unsigned length = required_low8(n);
  if (length == 0 || length > kMaxLength) fail();
  call.settings.length = static_cast<std::uint8_t>(length);
  return Outcome::Done;
}

// M and the letter after it: articulation or play mode.
Outcome set_mode(Call& call, CommandCursor& cur, CommandNumber) {
  const auto c = cur.next();
  if (!c) fail();
  MusicSettings& s = call.settings;
  switch (*c) {
    case 'L': s.articulation = Articulation::Legato; break;
    case 'S': s.articulation = Articulation::Staccato; break;
    case 'N': s.articulation = Articulation::Normal; break;
    case 'F': s.background = false; break;
    case 'B': s.background = true; break;
    default: fail();
  }
  return Outcome::Done;
}

// X: the text of a text variable runs in place of the command.
Outcome substring(Call& call, CommandCursor& cur, CommandNumber) {
  // The suspended texts and the one running now fill the stack.
  if (call.depth + 1 >= kMaxTexts) fail(err::kOutOfMemory);
  call.substring = &text_value(read_variable_reference(cur, call.vars));
  return Outcome::Done;
}

Outcome octave_down(Call& call, CommandCursor&, CommandNumber) {
  if (call.settings.octave > 0) --call.settings.octave;
  return Outcome::Done;
}

Outcome octave_up(Call& call, CommandCursor&, CommandNumber) {
  if (call.settings.octave < kTopOctave) ++call.settings.octave;
  return Outcome::Done;
}

// character, takes a number, operation
// clang-format off
constexpr CommandRow<Operation> kCommands[] = {
    {'A', false, letter_note<'A'>},
    {'B', false, letter_note<'B'>},
    {'C', false, letter_note<'C'>},
    {'D', false, letter_note<'D'>},
    {'E', false, letter_note<'E'>},
    {'F', false, letter_note<'F'>},
    {'G', false, letter_note<'G'>},
    {'M', false, set_mode},
    {'N', true, numbered_note},
    {'O', true, set_octave},
    {'P', true, pause_rest},
    {'T', true, set_tempo},
    {'L', true, set_length},
    {'X', false, substring},
    {'<', false, octave_down},
    {'>', false, octave_up},
};
// clang-format on

// Runs commands until the string is finished (true) or one found the queue full (false).
bool run_commands(Call& call) {
  while (call.depth > 0) {
    CommandCursor cur = call.pop();
    const CommandCursor before = cur;
    const auto c = cur.next();
    if (!c) continue;  // this text is done
    const CommandRow<Operation>& row = find_command<Operation>(kCommands, *c);
    const CommandNumber n =
        row.takes_number ? read_command_number(cur, call.vars) : CommandNumber{};
    if (row.operation(call, cur, n) == Outcome::QueueFull) {
      call.push(before);  // runs again from its first character
      return false;
    }
    call.push(cur);
    if (call.substring) {
      call.push(CommandCursor(*call.substring));
      call.substring = nullptr;
    }
  }
  return true;
}

}  // namespace

Music::Music(Machine& machine, Player& player, FrameServices& frame, const VariableTable& vars)
    : machine_(machine), player_(player), frame_(frame), vars_(vars) {}

void Music::play_music(std::string_view cp437) {
  Call call{settings, player_, vars_};
  call.push(CommandCursor(cp437));
  // One wait for the whole call, begun when it first has to wait.
  std::optional<Waiting> wait;
  const auto sleep = [&] {
    if (!wait) wait.emplace(machine_, WaitFor::Music);
    wait->sleep();
  };

  bool first_pass = true;
  for (;;) {
    const bool finished = run_commands(call);
    frame_.poll_events();
    if (first_pass) {
      first_pass = false;
      if (call.queued) player_.start_player();
    }
    if (finished) break;
    // The queue is full: the player must run to free room, and room comes with its tick.
    player_.start_player();
    sleep();
  }

  if (settings.background) return;
  while (player_.player_busy()) {
    // Entries left by a call that failed before starting the player would never end.
    player_.start_player();
    sleep();
    frame_.poll_events();
  }
}

}  // namespace dim
