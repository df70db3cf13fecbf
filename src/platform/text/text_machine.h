// The text machine: the program played as text, in real time, in a terminal (the 80x25 screen
// in ANSI colours, keys in raw mode) or on a pipe (a transcript on standard output, keys from
// standard input), with speech if asked for.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/machine.h"
#include "platform/live/audio_out.h"
#include "platform/machine_options.h"
#include "platform/text/terminal_form.h"

namespace dim {

enum class TextForm : std::uint8_t { Screen, Lines };

struct TextOptions {
  TextForm form = TextForm::Lines;
  bool form_feed = false;  // lines: a cleared screen is a form feed rather than a blank line
  bool speak = false;
  TextInk ink = TextInk::Colours;  // the screen form's
};

// The sound goes to the output `audio` makes (none: no sound but the WAV recording's). Throws
// std::runtime_error when the trace, the screens directory or the WAV file cannot be set up.
std::unique_ptr<Machine> make_text_machine(const MachineOptions& options, const TextOptions& text,
                                           AudioOutMaker audio = {});

}  // namespace dim
