// The console's events stand for the signals: Ctrl+C and Ctrl+Break the interrupt, closing the
// console window, logging off and shutting down the request to end. Windows calls the handler
// on a thread of its own, and ends the process as soon as the handler returns from one of the
// last three: the handler waits there instead, so that the run ends through its end sequence
// with its files whole (the process ends when the program returns). A run still there after
// kEndGrace ends as the event would have ended it, its last words said and the console given
// back first.
#include <windows.h>

#include <mutex>

#include "os/console_keys_windows.h"
#include "os/last_words.h"
#include "os/signals.h"
#include "os/terminal.h"

namespace dim::os {

namespace {

std::atomic<int> g_breaks{0};
std::atomic<bool> g_end{false};
std::atomic<bool> g_interrupt_ends{false};
std::atomic<bool> g_watch_resize{false};
std::atomic<bool> g_resized{false};
std::mutex g_lock;  // over g_wakeup: the handler runs on another thread
Wakeup* g_wakeup = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_old_filter = nullptr;

void wake() {
  const std::lock_guard<std::mutex> guard(g_lock);
  if (g_wakeup) g_wakeup->wake();
}

// Set when the catcher goes, which ends the grace (as on the other systems, the run is over
// then). Made once and kept for the process: a handler may still wait on it.
HANDLE g_catcher_gone = nullptr;

// On the event's own thread, for the first request to end: the run is given kEndGrace to end
// in order, after which the process ends as the event would have ended it.
void end_after_grace() {
  if (WaitForSingleObject(g_catcher_gone, static_cast<DWORD>(kEndGrace.count())) != WAIT_TIMEOUT)
    return;
  say_last_words();
  give_terminal_back_now();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// True for the first request to end.
bool note_end() {
  const bool first = !g_end.exchange(true);
  wake();
  return first;
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (!g_interrupt_ends) {
        ++g_breaks;
        wake();
        return TRUE;
      }
      if (note_end()) end_after_grace();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (note_end()) end_after_grace();
      Sleep(INFINITE);  // the process ends with the program (or when Windows gives up waiting)
      return TRUE;
    default: return FALSE;
  }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
  give_terminal_back_now();
  return g_old_filter ? g_old_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

SignalCatcher::SignalCatcher(Wakeup& wakeup, const SignalOptions& options)
    : wakeup_(wakeup), options_(options) {
  g_breaks = 0;
  g_end = false;
  g_interrupt_ends = options.interrupt_ends;
  g_watch_resize = options.resize;
  g_resized = false;
  {
    const std::lock_guard<std::mutex> guard(g_lock);
    g_wakeup = &wakeup;
  }
  if (!g_catcher_gone) g_catcher_gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  else ResetEvent(g_catcher_gone);
  SetConsoleCtrlHandler(&on_console_event, TRUE);
  if (options.gives_terminal_back) g_old_filter = SetUnhandledExceptionFilter(&on_crash);
}

SignalCatcher::~SignalCatcher() {
  g_watch_resize = false;
  SetConsoleCtrlHandler(&on_console_event, FALSE);
  SetEvent(g_catcher_gone);
  if (options_.gives_terminal_back) SetUnhandledExceptionFilter(g_old_filter);
  const std::lock_guard<std::mutex> guard(g_lock);
  g_wakeup = nullptr;
}

// The console's handler already runs on a thread of its own.
void SignalCatcher::loop() {}

int SignalCatcher::take_breaks() { return g_breaks.exchange(0); }
bool SignalCatcher::end_requested() const { return g_end; }
// A console's new size comes with its input, not as a signal: its reader notes it here.
bool SignalCatcher::resized() const { return g_resized; }
bool SignalCatcher::take_resized() { return g_resized.exchange(false); }
void SignalCatcher::clear_resized() { g_resized = false; }

void note_console_resized() noexcept {
  if (!g_watch_resize) return;
  g_resized = true;
  wake();
}

bool end_signal_arrived() { return g_end; }

}  // namespace dim::os
