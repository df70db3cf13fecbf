#include "platform/sdl/sdl_machine.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "platform/recording/recording.h"
#include "platform/sdl/display_watch.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/machine_time.h"
#include "platform/sdl/player_clock.h"
#include "platform/sdl/terminal_keys.h"
#include "platform/sdl/wakeups.h"
#include "platform/sdl/window.h"

namespace dim {

namespace {

using Clock = MachineTime::Clock;

// How the event queue is read.
enum class EventWait : bool { NoWait, WaitForFirst };

// The longest a wait sleeps in one go when nothing is due (a day).
constexpr int kLongestSleepMs = 24 * 3600 * 1000;
constexpr int kSleepWithoutEnd = -1;

// SDL for as long as the machine lives: its hints, its event queue and the event type of a
// wake-up.
class SdlSession {
 public:
  SdlSession() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // A window that draws itself does so into its own surface, not through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_EVENTS) == 0) {
      events_ready_ = true;
      wake_event_ = SDL_RegisterEvents(1);
    }
  }
  ~SdlSession() {
    if (events_ready_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    if (display_lost()) return;  // SDL would close the lost display's windows and wait on them
    SDL_Quit();
  }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  // The event type of a wake-up; 0 when SDL has no event queue.
  Uint32 wake_event() const { return events_ready_ ? wake_event_ : 0; }

 private:
  bool events_ready_ = false;
  Uint32 wake_event_ = 0;
};

class SdlMachine final : public Machine {
 public:
  SdlMachine(const MachineOptions& options, const WindowOptions& window);
  ~SdlMachine() override { destroy_window(); }
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  bool open_display() override;
  void close_display() override;
  void poll() override;

  void wait_begin(WaitFor what) override;
  void sleep(std::optional<std::uint64_t> pause_deadline) override;
  void wait_end() override;
  std::uint64_t pause_clock() const override { return time_.pause_ticks(); }
  std::uint64_t player_clock() const override { return clock_.now(); }

  void start_player_clock() override { clock_.start(); }
  void stop_player_clock() override { clock_.stop(); }
  void lock_player() override { clock_.lock(); }
  void unlock_player() override { clock_.unlock(); }
  void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) override;
  void speaker_off() override;
  void bell() override;

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override;
  std::uint16_t printer_write(std::string_view cp437_bytes) override {
    return recording_.print(cp437_bytes);
  }

  void trace_entry(std::string_view cp437_text, std::optional<float> value,
                   std::string_view rejection) override {
    recording_.entry(player_clock(), cp437_text, value, rejection);
  }
  void trace_end(std::uint16_t code) override { recording_.end(player_clock(), code); }

  // Completes the trace and the WAV file; throws naming a file that could not be written.
  void finish() override {
    clock_.finish();
    recording_.finish();
  }

 private:
  const Picture& shown() const { return picture() ? *picture() : blank_; }

  // ---- signals
  bool take_signals();  // true when a key came of it
  void throw_if_quitting();

  // ---- window and keys
  bool handle_events(EventWait wait, int timeout_ms);
  bool handle_event(const SDL_Event& e);
  void act(WindowAction action);  // a key the window keeps for itself
  void destroy_window();

  // ---- waits and the key script
  void begin(WaitFor what);
  bool deliver_due();
  std::optional<Clock::time_point> script_moment() const;

  const MachineTime time_;
  Recording recording_;
  Picture blank_;
  const WindowOptions window_options_;
  int volume_;
  bool muted_;

  Wakeup wakeup_;
  SignalCatcher signals_;  // before SDL starts any thread of its own
  SdlSession sdl_;
  PlayerClock clock_;
  std::unique_ptr<Window> window_;
  KeyboardReader keyboard_;
  bool key_delivered_ = false;
  bool quitting_ = false;             // the window was closed or the program told to end
  bool quit_thrown_ = false;          // poll() has ended the program once
  bool display_stop_thrown_ = false;  // the lost display has ended the run

  std::vector<WaitFor> waits_;
  bool script_key_given_ = false;  // the key wait now running got a key of the script
};

SdlMachine::SdlMachine(const MachineOptions& options, const WindowOptions& window)
    : recording_(options),
      window_options_(window),
      volume_(options.volume),
      muted_(options.mute),
      signals_([this] { wakeup_.wake(); }),
      clock_(
          time_, {.mute = options.mute, .volume = options.volume, .wav = recording_.wav()},
          [this] { return player_tick(); }, [this] { wakeup_.wake(); }),
      keyboard_(
          [this](const KeyStroke& k) {
            key_delivered_ = true;
            deliver(k);
          },
          Window::hot_keys()) {}

// ---- Sound --------------------------------------------------------------------------------------

void SdlMachine::sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  recording_.tone(player_clock(), kind, ticks, divisor);
  clock_.set_divisor(divisor);
}

void SdlMachine::speaker_off() {
  recording_.speaker_off(player_clock());
  clock_.off();
}

void SdlMachine::bell() {
  recording_.bell(player_clock());
  clock_.bell();
}

// ---- Signals ------------------------------------------------------------------------------------

bool SdlMachine::take_signals() {
  if (signals_.terminating()) quitting_ = true;
  bool keys = false;
  for (int n = signals_.take_breaks(); n > 0; --n) {
    // An interrupt from the terminal is the Break key with Ctrl held.
    deliver(make_stroke(Key::Break, 0, {.ctrl = true}, true));
    deliver(make_stroke(Key::Break, 0, {.ctrl = true}, false));
    keys = true;
  }
  return keys;
}

void SdlMachine::throw_if_quitting() {
  if (quitting_) throw ProgramEnd{0};
}

// ---- The window ---------------------------------------------------------------------------------

bool SdlMachine::open_display() {
  if (window_) return true;
  window_ = Window::open(window_options_);
  if (window_) {
    wakeup_.set_event(sdl_.wake_event());
    watch_display(wakeup_);
  }
  return window_ != nullptr;
}

void SdlMachine::destroy_window() {
  if (window_ && window_options_.closed) {  // remembered for the next start
    const Window::State state = window_->state();
    window_options_.closed(state.width, state.height, state.fullscreen);
  }
  wakeup_.set_event(0);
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
  recording_.last_picture(shown());  // the screen just before the text console returns
  destroy_window();
}

// Handles one event; true when it may change what the program waits for.
bool SdlMachine::handle_event(const SDL_Event& e) {
  act(keyboard_.event(e));
  switch (e.type) {
    case SDL_QUIT: quitting_ = true; return true;
    case SDL_WINDOWEVENT:
      if (window_->on_event(e.window)) {
        quitting_ = true;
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
      muted_ = !muted_;
      clock_.set_muted(muted_);
      window_->say(muted_ ? "sound off" : "sound on, volume " + std::to_string(volume_));
      return;
    case WindowAction::VolumeUp:
    case WindowAction::VolumeDown:
      volume_ = std::clamp(volume_ + (action == WindowAction::VolumeUp ? 10 : -10), 0, 100);
      clock_.set_volume(volume_);
      window_->say("volume " + std::to_string(volume_) + (muted_ ? " (sound off)" : ""));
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
  if (display_lost() && !display_stop_thrown_) {
    // Nothing can be shown or typed any more: the run ends here, its recordings complete.
    display_stop_thrown_ = true;
    throw MachineStop{1, "lost the connection to the display; the program ends"};
  }
  return relevant || key_delivered_;
}

// ---- Events, waits ------------------------------------------------------------------------------

void SdlMachine::poll() {
  take_signals();
  deliver_due();
  if (window_) {
    handle_events(EventWait::NoWait, 0);
    window_->redraw_if_due(shown(), Window::Activity::Computing, Clock::now());
  }
  // A wake is left for sleep(): the program may test its condition before it sleeps.
  if (quitting_ && !quit_thrown_) {
    quit_thrown_ = true;
    throw ProgramEnd{0};
  }
}

bool SdlMachine::deliver_due() { return recording_.type_due_keys(*this, time_.player_ticks()); }

std::optional<Clock::time_point> SdlMachine::script_moment() const {
  const auto due = recording_.script().next_due();
  if (!due) return std::nullopt;
  return time_.player_tick_moment(*due);
}

void SdlMachine::begin(WaitFor what) {
  {
    // The tick read and the line written under the player's lock: the clock's thread writes
    // the tones of later ticks after it, in the order of their ticks.
    PlayerLock lock(*this);
    recording_.trace_wait(player_clock(), what, shown());
  }
  recording_.picture_at_wait(what, shown());
  recording_.check();  // a recording that cannot be written (a full disk) ends the run here
  if (!is_key_wait(what)) return;
  deliver_due();
  script_key_given_ = recording_.type_key_for_wait(*this, time_.player_ticks());
}

void SdlMachine::wait_begin(WaitFor what) {
  waits_.push_back(what);
  begin(what);
}

void SdlMachine::wait_end() {
  if (!waits_.empty()) waits_.pop_back();
  script_key_given_ = false;
}

void SdlMachine::sleep(std::optional<std::uint64_t> pause_deadline) {
  throw_if_quitting();
  if (script_key_given_ && !waits_.empty()) {
    // The script's key did not end this key wait (a Shift while paused): it begins again.
    begin(waits_.back());
    return;
  }
  const bool key_wait = !waits_.empty() && is_key_wait(waits_.back());
  for (;;) {
    bool happened = take_signals();
    happened |= wakeup_.take();
    throw_if_quitting();
    if (happened) return;

    const auto now = Clock::now();
    std::optional<Clock::time_point> until;
    if (pause_deadline) until = time_.pause_tick_moment(*pause_deadline);
    if (const auto s = script_moment()) until = until ? std::min(*until, *s) : *s;
    if (until && now >= *until) {
      deliver_due();
      return;
    }
    auto wake_at = until;
    if (window_) {
      window_->redraw_if_due(shown(), Window::Activity::Waiting, now);
      if (const auto r = window_->next_redraw(shown(), Window::Activity::Waiting)) {
        wake_at = wake_at ? std::min(*wake_at, *r) : *r;
      }
    }
    int timeout_ms = kSleepWithoutEnd;
    if (wake_at) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
      timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, kLongestSleepMs));
    }

    if (window_) {
      const int wait_ms = timeout_ms == kSleepWithoutEnd ? kLongestSleepMs : timeout_ms;
      const bool relevant = handle_events(EventWait::WaitForFirst, wait_ms);
      throw_if_quitting();
      if (relevant) {
        wakeup_.take();
        return;
      }
    } else if (key_wait && isatty(STDIN_FILENO)) {
      // Without a window, the final key can come from the terminal.
      if (const auto k = read_terminal_key(wakeup_.fd(), timeout_ms)) {
        deliver(*k);
        KeyStroke up = *k;
        up.down = false;
        deliver(up);
        return;
      }
    } else {
      pollfd fd{wakeup_.fd(), POLLIN, 0};
      ::poll(&fd, 1, timeout_ms);
    }
  }
}

void SdlMachine::console_write(std::uint8_t c) { echo_to_terminal(c); }

bool SdlMachine::can_read_key() const {
  return window_ != nullptr || (recording_.has_script() && !recording_.script().exhausted()) ||
         isatty(STDIN_FILENO);
}

}  // namespace

std::unique_ptr<Machine> make_sdl_machine(const MachineOptions& options,
                                          const WindowOptions& window) {
  return std::make_unique<SdlMachine>(options, window);
}

}  // namespace dim
