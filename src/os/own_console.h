// A console that the program alone is attached to: what Windows opens for a console program
// started from Explorer or the Start menu. Nobody who started the program reads it, and its
// window would stay open behind the game's for the whole run.
#pragma once

#include <string>

namespace dim::os {

// Whether standard output and error go to such a console. Never a terminal, nor a console
// shared with a shell.
bool in_console_of_own();

// Lets that console go (when in_console_of_own()), so that no console window stays behind a
// window: from then on what is written to standard error is kept for kept_messages(), and
// standard output goes nowhere. Nothing happens otherwise.
void leave_console_of_own();

// What was written to standard error since leave_console_of_own() let the console go.
std::string kept_messages();

}  // namespace dim::os
