// Windows asks every top-level window whether the session may end (WM_QUERYENDSESSION), tells
// them that it ends (WM_ENDSESSION), and may end the process as soon as they have answered; a
// process with windows gets no console event for it. The messages are sent, not posted, so they
// go straight to a window's procedure: a window of the program's own thread could not hold the
// answer while that thread ends the run. A hidden top-level window on a thread of the watch's own
// takes them instead.
#include <windows.h>

#include <mutex>
#include <thread>

#include "os/session_end.h"

namespace dim::os {

namespace {

constexpr wchar_t kWindowClass[] = L"dimmelborg session end";
// The watch's own request to its window to go: a WM_CLOSE comes from outside as well (taskkill
// sends one to each of the process's windows), and the run's own window answers that.
constexpr UINT kStop = WM_APP;
// How long the answer to WM_ENDSESSION is held: what Windows waits for a program before it offers
// to end it. (Taking a window down may take a while: Wine with no window manager takes 2 s.)
constexpr DWORD kEndHoldMs = 5000;

}  // namespace

struct SessionEndWatch::State {
  std::function<void()> on_end;
  std::once_flag ended;
  HANDLE released = nullptr;  // set when the run is over
  HANDLE ready = nullptr;     // set once the window is there (or could not be made)
  HWND window = nullptr;
  std::thread thread;

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_QUERYENDSESSION: return TRUE;  // the run ends in order: nothing to keep it
      case WM_ENDSESSION:
        if (w && self) {
          std::call_once(self->ended, self->on_end);
          WaitForSingleObject(self->released, kEndHoldMs);
        }
        return 0;
      case WM_CLOSE: return 0;
      case kStop: DestroyWindow(window); return 0;
      case WM_DESTROY: PostQuitMessage(0); return 0;
      default: return DefWindowProcW(window, message, w, l);
    }
  }

  void run() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = &State::procedure;
    kind.hInstance = instance;
    kind.lpszClassName = kWindowClass;
    RegisterClassExW(&kind);  // a second watch finds it there
    // Top-level (a message-only window is not asked), never shown.
    window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetEvent(ready);
    if (!window) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }
};

SessionEndWatch::SessionEndWatch(std::function<void()> on_end) : state_(std::make_unique<State>()) {
  state_->on_end = std::move(on_end);
  state_->released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state_->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!state_->released || !state_->ready) return;  // no watch: the session ends the run as is
  state_->thread = std::thread([s = state_.get()] { s->run(); });
  WaitForSingleObject(state_->ready, INFINITE);
}

SessionEndWatch::~SessionEndWatch() {
  if (state_->released) SetEvent(state_->released);
  if (state_->window) PostMessageW(state_->window, kStop, 0, 0);
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->released) CloseHandle(state_->released);
  if (state_->ready) CloseHandle(state_->ready);
}

}  // namespace dim::os
