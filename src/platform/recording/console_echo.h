// The frame's console output (the error report, "*Break*", the last key's prompt) echoed to the
// terminal the program was started from, for a machine whose screen is not that terminal.
//
// Standard error may carry the trace too (--trace -), and a reader of it must be able to take
// every line for one or the other: the console's lines and the trace's reach it whole, one at a
// time, through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "os/files.h"

namespace dim {

// One character of code page 437 to standard error in UTF-8; CR LF is the console's line end,
// the terminal wants LF alone. A line is written when it ends, or at echo_pending().
void echo_to_terminal(std::uint8_t cp437);
// The line begun so far, written now: the prompt of the wait that begins. While the trace goes
// to standard error it is ended there too (its own line end later is not written again).
void echo_pending();
// Ends a console line written in part, so that what follows begins a line of its own.
void echo_line_end();

// From now on whole lines are what standard error carries (the trace goes there).
void echo_in_whole_lines();
// `line` (ending in LF) into `out`, a stream on standard error, as one whole line: a console
// line written in part is ended first. The error when it could not be written.
std::error_code write_beside_echo(std::FILE* out, std::string_view line);
std::error_code write_beside_echo(os::WrittenFile& out, std::string_view line);

}  // namespace dim
