#include <pthread.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "os/signals.h"
#include "os/terminal.h"

namespace dim::os {

namespace {

// What the handlers reach without a lock: one catcher at a time.
std::atomic<int> g_breaks{0};
std::atomic<bool> g_end{false};
std::atomic<bool> g_resized{false};
std::atomic<const Wakeup*> g_wakeup{nullptr};
volatile std::sig_atomic_t g_interrupt_ends = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, std::size(kStopSignals)> g_old_stop{};
struct sigaction g_old_resize {};
std::array<struct sigaction, std::size(kCrashSignals)> g_old_crash{};
sigset_t g_blocked{};
sigset_t g_old_mask{};

void note(int sig) {
  switch (sig) {
    case SIGINT:
      if (g_interrupt_ends) g_end = true;
      else ++g_breaks;
      break;
    case SIGWINCH: g_resized = true; break;
    default: g_end = true; break;
  }
}

extern "C" void on_signal(int sig) {
  const int saved = errno;
  note(sig);
  if (const Wakeup* w = g_wakeup) w->nudge();
  errno = saved;
}

extern "C" void on_crash(int sig) {
  give_terminal_back_now();
  // What would have happened without us: the previous handler, or the default end.
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
  raise(sig);
}

// The browser's and node's run-time has no threads to take signals on: handlers there.
#if defined(__EMSCRIPTEN__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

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
  g_interrupt_ends = options.interrupt_ends ? 1 : 0;
  if (takes_on_thread(options)) {
    sigemptyset(&g_blocked);
    for (const int sig : kStopSignals) sigaddset(&g_blocked, sig);
    pthread_sigmask(SIG_BLOCK, &g_blocked, &g_old_mask);
    thread_ = std::thread([this] { loop(); });
  } else {
    g_wakeup = &wakeup;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = options.restart_calls ? SA_RESTART : 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
      sigaction(kStopSignals[i], &sa, &g_old_stop[i]);
    if (options.resize) sigaction(SIGWINCH, &sa, &g_old_resize);
  }
  if (options.crash_gives_terminal_back) {
    struct sigaction crash {};
    crash.sa_handler = on_crash;
    sigemptyset(&crash.sa_mask);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
      sigaction(kCrashSignals[i], &crash, &g_old_crash[i]);
  }
}

SignalCatcher::~SignalCatcher() {
  if (takes_on_thread(options_)) {
    stop_ = true;
    stop_thread(thread_);
    pthread_sigmask(SIG_SETMASK, &g_old_mask, nullptr);
  } else {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
      sigaction(kStopSignals[i], &g_old_stop[i], nullptr);
    if (options_.resize) sigaction(SIGWINCH, &g_old_resize, nullptr);
    g_wakeup = nullptr;
  }
  if (options_.crash_gives_terminal_back) {
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
      sigaction(kCrashSignals[i], &g_old_crash[i], nullptr);
  }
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
