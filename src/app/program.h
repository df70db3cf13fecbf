// One run of the program: the machine the command line chose, the run-time frame running the
// game on it, and the exit status.
#pragma once

#include <memory>

#include "app/command_line.h"
#include "machine/machine.h"

namespace dim {

// Puts /dev/null on every closed standard descriptor; before anything else opens a file.
void open_standard_streams();

// Before anything is written: the standard streams pass their bytes as they are, on every
// system (no "\r\n" for each "\n").
void prepare_standard_streams();

// The headless, the text or the desktop machine. Throws std::runtime_error when the trace, the
// screens or the WAV file cannot be set up (run_program: exit status 1).
std::unique_ptr<Machine> make_machine(const CommandLine& command_line);

// Runs the game to its end on `machine`; returns the exit status (0 normal end or break, 1
// after an error report or a failure to record, 2 for a streamed script found malformed, the
// machine's own status when it stopped the run).
int run_on(Machine& machine);

// The whole program after its command line: the settings that last, make_machine, then run_on.
int run_program(const CommandLine& command_line);

}  // namespace dim
