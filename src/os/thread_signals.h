// A thread that leaves the signals to the program's own thread: a library's calls on it are not
// cut short by them. Threads and processes made from it afterwards inherit that.
#pragma once

namespace dim::os {

// For the calling thread and the threads it makes from now on. Faults still arrive (a thread
// that faults with them blocked would be killed without its crash handler).
void leave_signals_to_other_threads();

}  // namespace dim::os
