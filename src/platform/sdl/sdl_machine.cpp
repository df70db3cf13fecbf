#include "platform/sdl/sdl_machine.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "machine/errors.h"
#include "os/session_end.h"
#include "os/standard_streams.h"
#include "os/translate.h"
#include "platform/live/live_machine.h"
#include "platform/recording/console_echo.h"
#include "platform/sdl/cancel_key_watch.h"
#include "platform/sdl/display_watch.h"
#include "platform/sdl/final_key.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/sound_device.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_libraries.h"
#include "platform/sdl/window_wake_event.h"

namespace dim {

namespace {

using Clock = MachineTime::Clock;

// How the event queue is read.
enum class EventWait : bool { NoWait, WaitForFirst };

// SDL for as long as the machine lives: its hints, its event queue, and the event types of a
// wake-up and of the system's Cancel key.
class SdlSession {
 public:
  SdlSession() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // A window that draws itself does so into its own surface, not through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_EVENTS) == 0) {
      events_ready_ = true;
      wake_event_ = SDL_RegisterEvents(2);
    }
  }
  ~SdlSession() {
    if (events_ready_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // SDL would close the lost display's windows, or a sound device that does not answer, and
    // wait on them.
    if (display_lost() || sound_device_abandoned()) return;
    SDL_Quit();
  }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  // The event type of a wake-up; 0 when SDL has no event queue.
  Uint32 wake_event() const { return events_ready_ ? wake_event_ : 0; }
  // The event type that comes before a key event of the system's Cancel key; 0 as above.
  Uint32 cancel_key_event() const {
    return events_ready_ && wake_event_ != static_cast<Uint32>(-1) ? wake_event_ + 1 : 0;
  }

 private:
  bool events_ready_ = false;
  Uint32 wake_event_ = 0;
};

// A wake of the program's thread pushes the window's event: made before the machine's wake-up,
// which may be woken as soon as it is there.
struct WakesTheWindow {
  WindowWakeEvent wake_event;
};

// Signals are taken on a thread of their own, made before SDL starts any thread, so that every
// thread (SDL's, the player clock's) leaves them to it. Every signal that ends the process gives
// back the terminal that the final key may have taken.
constexpr os::SignalOptions kWindowSignals{.on_thread = true, .gives_terminal_back = true};

class SdlMachine final : private WakesTheWindow, public LiveMachine {
 public:
  SdlMachine(const MachineOptions& options, const WindowOptions& window);
  ~SdlMachine() override {
    destroy_window();
    end_clock();  // the sound device closes while SDL is there
  }
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  bool open_display() override;
  void close_display() override;

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override;

 private:
  void poll_events() override;
  void on_wait_begin() override { echo_pending(); }  // the final key's prompt on the terminal
  bool wait_for_events(std::optional<Clock::time_point> until, Clock::time_point now,
                       bool key_wait) override;

  // ---- window and keys
  bool handle_events(EventWait wait, int timeout_ms);
  bool handle_event(const SDL_Event& e);
  void act(WindowAction action);  // a key the window keeps for itself
  void destroy_window();

  const WindowOptions window_options_;
  int volume_;
  bool muted_;

  SdlSession sdl_;
  CancelKeyWatch cancel_key_watch_{sdl_.cancel_key_event()};
  std::unique_ptr<Window> window_;
  KeyboardReader keyboard_;
  bool key_delivered_ = false;
  bool display_stop_thrown_ = false;  // the lost display has ended the run
  bool terminal_ended_ = false;       // no final key can come from the terminal any more
  // Why the window could not be opened, for the line that follows the run-time report: the
  // report alone tells a desktop user nothing.
  std::string no_window_note_;
  bool console_line_written_ = false;  // a character other than a line end since the failure
  // The session's end (logging off, shutting down), noted on the watch's thread. Last: the
  // watch holds the session's end until the run is over, the remembered window written.
  std::atomic<bool> session_ended_{false};
  os::SessionEndWatch session_end_;
};

SdlMachine::SdlMachine(const MachineOptions& options, const WindowOptions& window)
    : LiveMachine(options, kWindowSignals, [this] { wake_event.push(); }),
      window_options_(window),
      volume_(options.volume),
      muted_(options.mute),
      keyboard_(
          [this](const KeyStroke& k) {
            key_delivered_ = true;
            deliver(k);
          },
          Window::hot_keys()),
      session_end_([this] {
        session_ended_ = true;
        wakeup().wake();
      }) {
  make_clock(options, make_sound_device);
}

// ---- The window ---------------------------------------------------------------------------------

bool SdlMachine::open_display() {
  if (window_) return true;
  std::string why;
  window_ = Window::open(window_options_, &why);
  if (window_) {
    wake_event.set(sdl_.wake_event());
    watch_display(wakeup(), wake_event);
  } else {
    no_window_note_ = "dimmelborg: " +
                      tr("the window cannot be opened: {1}; dimmelborg --text plays in this "
                         "terminal",
                         {why}) +
                      "\n";
    console_line_written_ = false;
  }
  return window_ != nullptr;
}

void SdlMachine::destroy_window() {
  if (window_ && window_options_.closed) {  // remembered for the next start
    const Window::State state = window_->state();
    window_options_.closed(state.width, state.height, state.fullscreen);
  }
  wake_event.set(0);
  if (display_lost()) {
    // Closing the window would wait for the server's answer, which never comes: the process
    // ends with it left as it is.
    (void)window_.release();
    return;
  }
  window_.reset();
}

void SdlMachine::close_display() {
  if (!window_) return;
  recording().last_picture(shown());  // the screen just before the text console returns
  destroy_window();
}

// Handles one event; true when it may change what the program waits for.
bool SdlMachine::handle_event(const SDL_Event& e) {
  if (e.type == sdl_.cancel_key_event() && e.type != 0) {
    keyboard_.cancel_key_follows(e.user.code != 0);
    return false;
  }
  act(keyboard_.event(e));
  switch (e.type) {
    case SDL_QUIT: request_quit(); return true;
    case SDL_WINDOWEVENT:
      if (window_->on_event(e.window)) {
        request_quit();
        return true;
      }
      return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: return false;  // the keys count once delivered (see key_delivered_)
    default: return e.type == sdl_.wake_event();
  }
}

void SdlMachine::act(WindowAction action) {
  switch (action) {
    case WindowAction::None: return;
    case WindowAction::ToggleMute:
      if (const AudioOut* out = clock().audio_out(); !muted_ && out && !out->available()) {
        // The device could not be opened, or went away: there is no sound to turn off or on.
        window_->say(tr("no sound device"));
        return;
      }
      muted_ = !muted_;
      clock().set_muted(muted_);
      window_->say(muted_ ? tr("sound off")
                          : tr("sound on, volume {1}", {std::to_string(volume_)}));
      return;
    case WindowAction::VolumeUp:
    case WindowAction::VolumeDown:
      volume_ = std::clamp(volume_ + (action == WindowAction::VolumeUp ? 10 : -10), 0, 100);
      clock().set_volume(volume_);
      window_->say(muted_ ? tr("volume {1} (sound off)", {std::to_string(volume_)})
                          : tr("volume {1}", {std::to_string(volume_)}));
      return;
    default: window_->act(action, shown()); return;
  }
}

// Handles the pending events (waiting up to timeout_ms for the first when asked); true when
// something happened that the program may be waiting for.
bool SdlMachine::handle_events(EventWait wait, int timeout_ms) {
  key_delivered_ = false;
  bool relevant = false;
  SDL_Event e;
  if (wait == EventWait::WaitForFirst && SDL_WaitEventTimeout(&e, timeout_ms)) {
    relevant |= handle_event(e);
  }
  while (SDL_PollEvent(&e)) relevant |= handle_event(e);
  keyboard_.flush();
  if (session_ended_) {  // ends as closing the window does
    request_quit();
    relevant = true;
  }
  if (display_lost() && !display_stop_thrown_) {
    // Nothing can be shown or typed any more: the run ends here, its recordings complete.
    display_stop_thrown_ = true;
    echo_line_end();
    throw MachineStop{1, tr("lost the connection to the display; the program ends")};
  }
  return relevant || key_delivered_;
}

// ---- Events, waits ------------------------------------------------------------------------------

void SdlMachine::poll_events() {
  if (!window_) return;
  handle_events(EventWait::NoWait, 0);
  window_->redraw_if_due(shown(), Window::Activity::Computing, Clock::now());
}

bool SdlMachine::wait_for_events(std::optional<Clock::time_point> until, Clock::time_point now,
                                 bool key_wait) {
  auto wake_at = until;
  if (window_) {
    window_->redraw_if_due(shown(), Window::Activity::Waiting, now);
    if (const auto r = window_->next_redraw(shown(), Window::Activity::Waiting)) {
      wake_at = earliest(wake_at, *r);
    }
  }
  const int timeout = timeout_ms(wake_at, now);

  if (window_) {
    const bool relevant =
        handle_events(EventWait::WaitForFirst, timeout < 0 ? kLongestSleepMs : timeout);
    throw_if_quitting();
    if (relevant) {
      wakeup().take();
      return true;
    }
  } else if (key_wait && !terminal_ended_ && os::is_terminal(os::StandardStream::Input)) {
    // Without a window, the final key can come from the terminal.
    if (const auto k = read_final_key(wakeup(), timeout, terminal_ended_)) {
      deliver(*k);
      KeyStroke up = *k;
      up.down = false;
      deliver(up);
      return true;
    }
  } else {
    os::wait_for(os::kNoWaitHandle, wakeup().handle(), timeout);
  }
  if (session_ended_) request_quit();  // the window already closed at the end
  return false;
}

void SdlMachine::console_write(std::uint8_t c) {
  echo_to_terminal(c);
  if (no_window_note_.empty()) return;
  // The first line the console ends after the failure is the report of it.
  if (c != '\r' && c != '\n') console_line_written_ = true;
  else if (c == '\n' && console_line_written_) {
    write_beside_echo(stderr, no_window_note_);
    no_window_note_.clear();
  }
}

bool SdlMachine::can_read_key() const {
  return window_ != nullptr || (script().given() && !script().exhausted()) ||
         os::is_terminal(os::StandardStream::Input);
}

}  // namespace

std::unique_ptr<Machine> make_sdl_machine(const MachineOptions& options,
                                          const WindowOptions& window) {
  prepare_window_libraries();  // before the machine starts its threads
  prepare_sound_device();
  return std::make_unique<SdlMachine>(options, window);
}

}  // namespace dim
