// The console's events come on a thread of their own that Windows makes for each (signals):
// no thread of the program's is ever cut short by them.
#include "os/thread_signals.h"

namespace dim::os {

void leave_signals_to_other_threads() {}

}  // namespace dim::os
