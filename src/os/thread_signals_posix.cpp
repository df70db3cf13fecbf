/*
 * Adds all but five fault signals to the calling thread's signal mask; SIGKILL and SIGSTOP cannot
 * be blocked.
 */
#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "os/thread_signals.h"

namespace dim::os {

void leave_signals_to_other_threads() {
  sigset_t all;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace dim::os
