#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "os/last_words.h"
#include "os/signals.h"
#include "os/terminal.h"

namespace dim::os {

namespace {

// The browser's and node's run-time has no threads to take signals on, nor timers: handlers
// there, and no grace.
#if defined(__EMSCRIPTEN__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// What the handlers reach without a lock: one catcher at a time.
std::atomic<int> g_breaks{0};
std::atomic<bool> g_end{false};
std::atomic<bool> g_resized{false};
std::atomic<const Wakeup*> g_wakeup{nullptr};
volatile std::sig_atomic_t g_interrupt_ends = 0;
volatile std::sig_atomic_t g_end_signal = 0;  // the first request to end

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The other signals whose default is to end the process (SIGPIPE is ignored by the program; the
// real-time signals are added at run time).
std::vector<int> ending_signals() {
  std::vector<int> signals{SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGRTMIN) && !defined(__EMSCRIPTEN__)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

// The handlers that were there before, by signal number.
std::array<struct sigaction, NSIG> g_old{};
std::vector<int> g_installed;  // the signals whose handler is ours
sigset_t g_blocked{};
sigset_t g_old_mask{};

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &g_old[static_cast<std::size_t>(sig)]) == 0) g_installed.push_back(sig);
}

// Ours only where the signal is not ignored: a job started to ignore it (nohup, a background
// job's SIGQUIT) goes on ignoring it.
void install_unless_ignored(int sig, void (*handler)(int), int flags) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  install(sig, handler, flags);
}

void restore_all() {
  for (const int sig : g_installed) sigaction(sig, &g_old[static_cast<std::size_t>(sig)], nullptr);
  g_installed.clear();
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The run did not end in time after a request: the process ends as the signal ends it by
// default, the terminal given back and the recorded files mended first. Async-signal-safe.
[[noreturn]] void end_now(int sig) {
  give_terminal_back_now();
  say_last_words();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  unblock(sig);
  raise(sig);
  // A request to end at its default cannot come back; should it, the end is the same.
  raise(SIGKILL);
  for (;;) pause();
}

void arm_grace() {
  itimerval grace{};
  grace.it_value.tv_sec = static_cast<time_t>(kEndGrace.count() / 1000);
  grace.it_value.tv_usec = static_cast<suseconds_t>(kEndGrace.count() % 1000 * 1000);
  setitimer(ITIMER_REAL, &grace, nullptr);
}

void note(int sig) {
  switch (sig) {
    case SIGINT:
      if (!g_interrupt_ends) {
        ++g_breaks;
        return;
      }
      break;
    case SIGWINCH:
    case SIGCONT: g_resized = true; return;
    default: break;
  }
  if (!g_end.exchange(true)) {
    g_end_signal = sig;
    // The grace runs on a timer of the process, whatever the program's threads wait on (the
    // signal thread too: waking a window may block on its display server).
    if (kThreads) arm_grace();
  }
}

void nudge() {
  if (const Wakeup* w = g_wakeup) w->nudge();
}

extern "C" void on_signal(int sig) {
  const int saved = errno;
  note(sig);
  nudge();
  errno = saved;
}

extern "C" void on_fatal(int sig) {
  give_terminal_back_now();
  // What would have happened without us: the previous handler, or the default end, once this
  // handler returns.
  sigaction(sig, &g_old[static_cast<std::size_t>(sig)], nullptr);
  raise(sig);
}

// The grace after a request to end ran out; otherwise a SIGALRM from outside.
extern "C" void on_alarm(int sig) {
  if (g_end) end_now(g_end_signal);
  on_fatal(sig);
}

extern "C" void on_job_stop(int sig) {
  const int saved = errno;
  lend_terminal_now();
  struct sigaction mine {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &mine);
  unblock(sig);
  raise(sig);  // the job stops here; SIGCONT takes the terminal again
  sigaction(sig, &mine, nullptr);
  errno = saved;
}

extern "C" void on_job_continue(int sig) {
  const int saved = errno;
  take_terminal_again_now();
  note(sig);
  nudge();
  errno = saved;
}

bool takes_on_thread(const SignalOptions& options) { return kThreads && options.on_thread; }

void stop_thread(std::thread& thread) {
#if defined(__EMSCRIPTEN__)
  (void)thread;
#else
  pthread_kill(thread.native_handle(), SIGHUP);
  thread.join();
#endif
}

}  // namespace

SignalCatcher::SignalCatcher(Wakeup& wakeup, const SignalOptions& options)
    : wakeup_(wakeup), options_(options) {
  g_breaks = 0;
  g_end = false;
  g_resized = false;
  g_end_signal = 0;
  g_interrupt_ends = options.interrupt_ends ? 1 : 0;
  if (takes_on_thread(options)) {
    sigemptyset(&g_blocked);
    for (const int sig : kStopSignals) sigaddset(&g_blocked, sig);
    pthread_sigmask(SIG_BLOCK, &g_blocked, &g_old_mask);
    thread_ = std::thread([this] { loop(); });
  } else {
    g_wakeup = &wakeup;
    // A request to end interrupts a call that blocks; a break is a key, and a call it
    // interrupts goes on.
    for (const int sig : kStopSignals)
      install(sig, on_signal, sig == SIGINT && !options.interrupt_ends ? SA_RESTART : 0);
    if (options.resize) install(SIGWINCH, on_signal, SA_RESTART);
    if (options.job_control) {
      install_unless_ignored(SIGTSTP, on_job_stop, SA_RESTART);
      install(SIGCONT, on_job_continue, SA_RESTART);
    }
  }
  // The grace's timer, on whichever thread does not block it; otherwise a SIGALRM from outside.
  if (kThreads) install(SIGALRM, on_alarm, SA_RESTART);
  if (options.gives_terminal_back) {
    for (const int sig : kCrashSignals) install(sig, on_fatal, 0);
    for (const int sig : ending_signals())
      if (sig != SIGALRM || !kThreads) install_unless_ignored(sig, on_fatal, 0);
  }
}

SignalCatcher::~SignalCatcher() {
  if (takes_on_thread(options_)) {
    stop_ = true;
    stop_thread(thread_);
    pthread_sigmask(SIG_SETMASK, &g_old_mask, nullptr);
  } else {
    g_wakeup = nullptr;
  }
  if (kThreads) {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
  }
  restore_all();
}

void SignalCatcher::loop() {
  for (;;) {
    int sig = 0;
    if (sigwait(&g_blocked, &sig) != 0) continue;
    if (stop_) return;
    note(sig);
    wakeup_.wake();
  }
}

int SignalCatcher::take_breaks() { return g_breaks.exchange(0); }
bool SignalCatcher::end_requested() const { return g_end; }
bool SignalCatcher::resized() const { return g_resized; }
bool SignalCatcher::take_resized() { return g_resized.exchange(false); }
void SignalCatcher::clear_resized() { g_resized = false; }

bool end_signal_arrived() { return g_end; }

}  // namespace dim::os
