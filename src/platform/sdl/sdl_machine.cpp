#include "platform/sdl/sdl_machine.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "machine/clocks.h"
#include "machine/cp437.h"
#include "machine/errors.h"
#include "platform/parts/key_script.h"
#include "platform/parts/printer.h"
#include "platform/parts/screen_pictures.h"
#include "platform/parts/script_feeder.h"
#include "platform/parts/speaker.h"
#include "platform/parts/tick_driver.h"
#include "platform/parts/trace.h"
#include "platform/parts/wav_writer.h"
#include "platform/sdl/frame_image.h"

namespace dim {

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

// Set while this thread runs a player tick, so that tone output knows its moment and does not
// take the clock's lock a second time.
thread_local bool t_in_tick = false;

Modifiers modifiers_of(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0, .ctrl = (mod & KMOD_CTRL) != 0, .alt = (mod & KMOD_ALT) != 0};
}

struct NamedKey {
  SDL_Scancode scancode;
  Key key;
};

// Keys told apart by their place on the keyboard, whatever the layout.
constexpr NamedKey kNamedKeys[] = {
    {SDL_SCANCODE_RETURN, Key::Enter},      {SDL_SCANCODE_KP_ENTER, Key::Enter},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace}, {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_ESCAPE, Key::Esc},        {SDL_SCANCODE_DELETE, Key::Del},
    {SDL_SCANCODE_INSERT, Key::Ins},        {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_END, Key::End},           {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},       {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_DOWN, Key::Down},         {SDL_SCANCODE_PAGEUP, Key::PgUp},
    {SDL_SCANCODE_PAGEDOWN, Key::PgDn},     {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},             {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4},             {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},             {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},             {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},           {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},           {SDL_SCANCODE_LSHIFT, Key::Shift},
    {SDL_SCANCODE_RSHIFT, Key::Shift},      {SDL_SCANCODE_LCTRL, Key::Ctrl},
    {SDL_SCANCODE_RCTRL, Key::Ctrl},        {SDL_SCANCODE_LALT, Key::Alt},
    {SDL_SCANCODE_RALT, Key::Alt},          {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock}, {SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock},
    {SDL_SCANCODE_PAUSE, Key::Pause},       {SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
    {SDL_SCANCODE_SYSREQ, Key::PrintScreen},
};

// The key pad while Num Lock is off: its cursor and editing keys. (Its 5 then types nothing and
// is dropped; with Num Lock on the key pad types digits like the main keys.)
constexpr NamedKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, Key::Home}, {SDL_SCANCODE_KP_8, Key::Up},    {SDL_SCANCODE_KP_9, Key::PgUp},
    {SDL_SCANCODE_KP_4, Key::Left}, {SDL_SCANCODE_KP_6, Key::Right}, {SDL_SCANCODE_KP_1, Key::End},
    {SDL_SCANCODE_KP_2, Key::Down}, {SDL_SCANCODE_KP_3, Key::PgDn},  {SDL_SCANCODE_KP_0, Key::Ins},
    {SDL_SCANCODE_KP_PERIOD, Key::Del},
};

Key named_key(SDL_Scancode sc, Uint16 mod) {
  for (const NamedKey& n : kNamedKeys) {
    if (n.scancode != sc) continue;
    if (n.key == Key::Pause && (mod & KMOD_CTRL)) return Key::Break;  // Ctrl+Pause is Break
    return n.key;
  }
  if (!(mod & KMOD_NUM))
    for (const NamedKey& n : kKeypadKeys)
      if (n.scancode == sc) return n.key;
  return Key::None;
}

// The code page 437 character of a UTF-8 text's first character, if it has one.
std::optional<std::uint8_t> cp437_of_text(std::string_view utf8, std::size_t& pos) {
  const auto c = next_utf8(utf8, pos);
  if (!c) {
    pos = utf8.size();  // a broken sequence ends the text
    return std::nullopt;
  }
  return cp437_of(*c);
}

// Turns SDL's key and text events into key strokes. The key's identity comes from the key
// event, its character from the text event that follows it, so that the user's layout (and
// dead keys) decide what a key types; a key that gives both is one stroke.
class KeyboardReader {
 public:
  using Sink = std::function<void(const KeyStroke&)>;
  explicit KeyboardReader(Sink sink) : sink_(std::move(sink)) { typed_.fill(-1); }

  // Returns true when Alt+Enter asks for the full screen to switch.
  bool key(const SDL_KeyboardEvent& e) {
    flush();
    const SDL_Scancode sc = e.keysym.scancode;
    if (static_cast<int>(sc) < 0 || static_cast<int>(sc) >= SDL_NUM_SCANCODES) return false;
    const Modifiers mods = modifiers_of(e.keysym.mod);
    const Key k = named_key(sc, e.keysym.mod);

    if (k == Key::Enter && (e.state == SDL_PRESSED ? mods.alt : swallowed_[sc])) {
      // Alt+Enter belongs to the window; neither its press nor its release reaches the program.
      swallowed_[sc] = e.state == SDL_PRESSED;
      return e.state == SDL_PRESSED && !e.repeat;
    }
    if (k != Key::None) {
      sink_(make_stroke(k, 0, mods, e.state == SDL_PRESSED));
      return false;
    }
    if (e.state == SDL_RELEASED) {
      if (typed_[sc] >= 0) sink_(make_stroke(Key::Char, static_cast<std::uint8_t>(typed_[sc]), mods, false));
      typed_[sc] = -1;
      return false;
    }
    // A character key: its text event, if any, comes next.
    pending_ = Pending{sc, mods, layout_char(e.keysym.sym), (e.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0,
                       (e.keysym.mod & KMOD_RALT) != 0};
    return false;
  }

  void text(const char* utf8) {
    const std::string_view s(utf8);
    std::size_t pos = 0;
    if (pending_) {
      const Pending p = *pending_;
      pending_.reset();
      const auto typed = cp437_of_text(s, pos);
      if (p.right_alt && !p.combination && typed && typed != p.layout_char) {
        // AltGr typed a character of the layout (like @ or { on Nordic keyboards).
        press_down(Pending{p.scancode, Modifiers{.shift = p.mods.shift}, typed, false, false}, *typed);
      } else if (p.combination || p.right_alt) {
        // Ctrl or Alt with the key: the key's own character, whatever text came with it.
        if (p.layout_char) press_down(p, *p.layout_char);
      } else if (typed) {
        press_down(p, *typed);
      }
    }
    // Text without a key of its own (composed characters): each is a key press.
    while (pos < s.size()) {
      const auto typed = cp437_of_text(s, pos);
      if (!typed) continue;
      sink_(make_stroke(Key::Char, *typed, {}, true));
      sink_(make_stroke(Key::Char, *typed, {}, false));
    }
  }

  // A character key whose text did not come: with Ctrl or Alt it is that combination (SDL sends
  // no text for control characters); alone it typed nothing (a dead key) and is dropped.
  void flush() {
    if (!pending_) return;
    const Pending p = *pending_;
    pending_.reset();
    if ((p.combination || p.right_alt) && p.layout_char) press_down(p, *p.layout_char);
  }

 private:
  struct Pending {
    SDL_Scancode scancode;
    Modifiers mods;
    std::optional<std::uint8_t> layout_char;  // what the key is labelled with in the layout
    bool combination;                         // Ctrl or the left Alt held
    bool right_alt;                           // AltGr, or Alt on layouts without one
  };

  static std::optional<std::uint8_t> layout_char(SDL_Keycode sym) {
    if (sym < 32 || sym == SDLK_DELETE || (sym & SDLK_SCANCODE_MASK)) return std::nullopt;
    return cp437_of(static_cast<char32_t>(sym));
  }

  void press_down(const Pending& p, std::uint8_t typed) {
    typed_[p.scancode] = typed;
    sink_(make_stroke(Key::Char, typed, p.mods, true));
  }

  Sink sink_;
  std::optional<Pending> pending_;
  std::array<int, SDL_NUM_SCANCODES> typed_{};  // the character each key down typed, for its release
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
};

// The terminal in single-key mode for as long as it lives.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// The key that bytes read from the terminal stand for.
KeyStroke terminal_key(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes.front());
  switch (first) {
    case '\r':
    case '\n': return make_stroke(Key::Enter, 0, {});
    case 27: return make_stroke(Key::Esc, 0, {});
    case 8:
    case 127: return make_stroke(Key::Backspace, 0, {});
    case '\t': return make_stroke(Key::Tab, 0, {});
    default: break;
  }
  if (first < 32) return make_stroke(Key::Char, static_cast<std::uint8_t>(first - 1 + 'a'), {.ctrl = true});
  std::size_t pos = 0;
  const auto c = cp437_of_text(bytes, pos);
  return make_stroke(Key::Char, c.value_or('?'), {});
}

class SdlMachine final : public Machine {
 public:
  explicit SdlMachine(const MachineOptions& options);
  ~SdlMachine() override;
  SdlMachine(const SdlMachine&) = delete;
  SdlMachine& operator=(const SdlMachine&) = delete;

  bool open_display() override;
  void close_display() override;
  void poll() override;

  void wait_begin(WaitFor what) override;
  void sleep(std::optional<std::uint64_t> pause_deadline) override;
  void wait_end() override;
  std::uint64_t pause_clock() const override { return pause_ticks_at(elapsed_ns()); }
  std::uint64_t player_clock() const override;

  void start_player_clock() override;
  void stop_player_clock() override { clock_running_ = false; }
  void lock_player() override;
  void unlock_player() override;
  void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) override;
  void speaker_off() override;
  void bell() override;

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override;
  std::uint16_t printer_write(std::string_view cp437_bytes) override { return printer_.write(cp437_bytes); }

  void trace_entry(std::string_view cp437_text, std::optional<float> value,
                   std::string_view rejection) override {
    if (trace_) trace_->entry(player_clock(), cp437_text, value, rejection);
  }
  void trace_end(std::uint16_t code) override {
    if (trace_) trace_->end(player_clock(), code);
  }

 private:
  // ---- clocks
  std::uint64_t elapsed_ns() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Nanos>(Clock::now() - start_).count());
  }
  Clock::time_point at_ns(std::uint64_t ns) const { return start_ + Nanos(static_cast<Nanos::rep>(ns)); }
  std::uint64_t real_ticks() const { return player_ticks_at(elapsed_ns()); }

  // ---- sound
  void open_audio(const MachineOptions& options);
  static void audio_callback(void* self, Uint8* stream, int len);
  void on_tick(std::uint64_t t, bool& wake);
  void ticker_loop();
  void catch_up(std::uint64_t tick);  // without a device: the clock's ticks up to `tick`
  template <class Change>
  void with_speaker(Change&& change);

  // ---- waking the program's thread from the sound and signal threads
  void wake_program();
  bool take_wake();
  void signal_loop();
  bool take_signals();  // true when a key came of it

  // ---- window and keys
  const Picture& shown() const { return picture() ? *picture() : blank_; }
  bool handle_events(bool wait, int timeout_ms);
  bool handle_event(const SDL_Event& e);
  void toggle_fullscreen();
  void redraw_if_due(Clock::time_point now);
  std::optional<Clock::time_point> next_redraw() const;
  void draw();
  void destroy_window();
  bool read_terminal(int timeout_ms);
  void throw_if_quitting();

  // ---- waits and the key script
  void begin(WaitFor what);
  void press(const KeyStroke& k);
  bool deliver_due();
  std::optional<Clock::time_point> script_moment() const;

  const Clock::time_point start_;
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<ScreenPictures> shots_;
  Printer printer_;
  std::optional<ScriptFeeder> feeder_;
  Picture blank_;
  const bool mute_;
  const bool fullscreen_at_start_;
  const std::optional<int> scale_;

  // Sound. With a device the callback renders and ticks; without, the ticker thread ticks (and
  // renders only for the WAV file). `speaker_` is touched only under the tick's lock.
  Speaker speaker_;
  TickDriver driver_{speaker_};
  std::unique_ptr<WavWriter> wav_;
  SDL_AudioDeviceID audio_ = 0;
  std::recursive_mutex ticker_mutex_;
  std::condition_variable_any ticker_cv_;
  bool ticker_stop_ = false;
  std::thread ticker_;
  std::atomic<bool> clock_running_{false};
  std::atomic<std::uint64_t> device_ticks_{0};  // with a device: the tick the sound has reached
  std::uint64_t tick_now_ = 0;                   // the tick running now (under the lock)
  std::vector<std::int16_t> render_buffer_;

  // Waking: the pipe wakes a wait without a window, the SDL event one with a window.
  int wake_pipe_[2] = {-1, -1};
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> window_open_{false};
  Uint32 wake_event_ = 0;
  bool events_ready_ = false;

  // Signals, taken by a thread of their own and acted on by the program's thread.
  sigset_t signals_{};
  sigset_t old_mask_{};
  std::thread signal_thread_;
  std::atomic<bool> signal_stop_{false};
  std::atomic<int> breaks_{0};
  std::atomic<bool> terminate_{false};
  bool quitting_ = false;      // the window was closed or the program told to end
  bool quit_thrown_ = false;   // poll() has ended the program once

  // The window.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  FrameLayout texture_layout_{};
  std::uint64_t drawn_revision_ = 0;
  bool must_draw_ = false;
  Clock::duration frame_period_ = std::chrono::microseconds(16667);
  Clock::time_point last_draw_{};
  KeyboardReader keyboard_;
  bool key_delivered_ = false;

  std::vector<WaitFor> waits_;
  bool script_key_given_ = false;  // the key wait now running got a key of the script
};

SdlMachine::SdlMachine(const MachineOptions& options)
    : start_(Clock::now()),
      printer_(options.printer),
      mute_(options.mute),
      fullscreen_at_start_(options.fullscreen),
      scale_(options.scale),
      speaker_(options.volume),
      keyboard_([this](const KeyStroke& k) {
        key_delivered_ = true;
        deliver(k);
      }) {
  if (!options.trace_path.empty()) trace_ = std::make_unique<Trace>(options.trace_path);
  if (!options.screens_dir.empty()) shots_ = std::make_unique<ScreenPictures>(options.screens_dir);
  if (!options.wav_path.empty()) wav_ = std::make_unique<WavWriter>(options.wav_path.c_str());
  if (!options.keys.empty()) feeder_.emplace(options.keys);
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");

  // The signals go to a thread of their own: blocked here before any other thread starts, so
  // that every thread made from now on (SDL's too) inherits the mask.
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &old_mask_);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (SDL_Init(SDL_INIT_EVENTS) == 0) {
    events_ready_ = true;
    wake_event_ = SDL_RegisterEvents(1);
  }
  open_audio(options);
  signal_thread_ = std::thread([this] { signal_loop(); });
}

SdlMachine::~SdlMachine() {
  destroy_window();
  if (audio_ != 0) {
    SDL_CloseAudioDevice(audio_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (ticker_.joinable()) {
    {
      std::lock_guard lock(ticker_mutex_);
      clock_running_ = false;  // the player is gone: no more of its ticks
      catch_up(real_ticks());  // the recording runs to the end
      if (wav_) {
        // The speaker hands out its sound a little behind its time: the rest of it.
        std::array<std::int16_t, Speaker::kLookahead> tail{};
        bool wake = false;
        driver_.render(tail.data(), tail.size(), [&](std::uint64_t t) { on_tick(t, wake); });
        wav_->write(tail.data(), tail.size());
      }
      ticker_stop_ = true;
    }
    ticker_cv_.notify_all();
    ticker_.join();
  }
  if (wav_) wav_->close();
  signal_stop_ = true;
  pthread_kill(signal_thread_.native_handle(), SIGHUP);
  signal_thread_.join();
  if (events_ready_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  SDL_Quit();
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

// ---- Sound and the player's clock ----------------------------------------------------------------

void SdlMachine::open_audio(const MachineOptions& options) {
  if (!options.mute && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 11 ms: the tick runs ahead of the sound by no more than that
    want.callback = &SdlMachine::audio_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ != 0) {
      render_buffer_.resize(have.samples);
      SDL_PauseAudioDevice(audio_, 0);
      return;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // No sound: the same ticks from the monotonic clock.
  if (wav_) render_buffer_.resize(kMaxSamplesPerTick);
  ticker_ = std::thread([this] { ticker_loop(); });
}

void SdlMachine::on_tick(std::uint64_t t, bool& wake) {
  tick_now_ = t;
  if (!clock_running_) return;
  t_in_tick = true;
  if (player_tick()) wake = true;
  t_in_tick = false;
}

void SdlMachine::audio_callback(void* self, Uint8* stream, int len) {
  auto& m = *static_cast<SdlMachine*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const auto n = static_cast<std::size_t>(len) / sizeof(std::int16_t);
  bool wake = false;
  m.driver_.render(out, n, [&](std::uint64_t t) {
    m.device_ticks_ = t;
    m.on_tick(t, wake);
  });
  if (m.wav_) m.wav_->write(out, n);
  if (wake) m.wake_program();
}

void SdlMachine::catch_up(std::uint64_t tick) {
  bool wake = false;
  while (driver_.tick() < tick) {
    std::int16_t* out = wav_ ? render_buffer_.data() : nullptr;
    const std::size_t n = driver_.render_tick(out, [&](std::uint64_t t) { on_tick(t, wake); });
    if (wav_) wav_->write(out, n);
  }
  if (wake) wake_program();
}

void SdlMachine::ticker_loop() {
  std::unique_lock lock(ticker_mutex_);
  while (!ticker_stop_) {
    if (!clock_running_) {
      ticker_cv_.wait(lock);
      continue;
    }
    // Absolute deadlines: a late wake-up runs the ticks it missed, nothing drifts.
    const auto due = at_ns(nanos_of_player_tick(driver_.tick() + 1));
    if (Clock::now() < due) {
      ticker_cv_.wait_until(lock, due);
      continue;
    }
    catch_up(real_ticks());
  }
}

std::uint64_t SdlMachine::player_clock() const {
  if (t_in_tick) return tick_now_;
  return audio_ != 0 ? device_ticks_.load() : real_ticks();
}

void SdlMachine::lock_player() {
  if (audio_ != 0) SDL_LockAudioDevice(audio_);
  else ticker_mutex_.lock();
}

void SdlMachine::unlock_player() {
  if (audio_ != 0) SDL_UnlockAudioDevice(audio_);
  else ticker_mutex_.unlock();
}

// Changes the speaker from the program's thread or from inside a tick. Without a device and
// with the clock standing, the recording first catches up to now so that the change lands at
// its moment (while the clock runs the ticker keeps it within a tick; catching up here would
// run the player's ticks in the middle of the program's own change to the player).
template <class Change>
void SdlMachine::with_speaker(Change&& change) {
  PlayerLock lock(*this);
  if (audio_ == 0 && !t_in_tick && !clock_running_) catch_up(real_ticks());
  change();
}

void SdlMachine::start_player_clock() {
  PlayerLock lock(*this);
  // The ticks that passed while it stood still are not the player's.
  if (audio_ == 0) catch_up(real_ticks());
  clock_running_ = true;
  ticker_cv_.notify_all();
}

void SdlMachine::sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  if (trace_) trace_->tone(player_clock(), kind, ticks, divisor);
  with_speaker([&] { speaker_.set_divisor(divisor); });
}

void SdlMachine::speaker_off() {
  if (trace_) trace_->speaker_off(player_clock());
  with_speaker([&] { speaker_.off(); });
}

void SdlMachine::bell() {
  if (trace_) trace_->bell(player_clock());
  if (audio_ == 0 && !wav_) return;  // nothing to hear it on
  with_speaker([&] { speaker_.bell(); });
}

// ---- Waking and signals -------------------------------------------------------------------------

void SdlMachine::wake_program() {
  if (wake_pending_.exchange(true)) return;  // already on its way
  if (window_open_ && events_ready_) {
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
  }
  const char byte = 1;
  [[maybe_unused]] const auto n = write(wake_pipe_[1], &byte, 1);
}

bool SdlMachine::take_wake() {
  if (!wake_pending_.exchange(false)) return false;
  char buf[64];
  while (read(wake_pipe_[0], buf, sizeof buf) > 0) {
  }
  return true;
}

void SdlMachine::signal_loop() {
  for (;;) {
    int sig = 0;
    if (sigwait(&signals_, &sig) != 0) continue;
    if (signal_stop_) return;
    if (sig == SIGINT) ++breaks_;
    else terminate_ = true;
    wake_program();
  }
}

bool SdlMachine::take_signals() {
  if (terminate_) quitting_ = true;
  bool keys = false;
  for (int n = breaks_.exchange(0); n > 0; --n) {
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // SDL falls back on drivers that show nothing (offscreen, dummy) when there is no display;
  // they count as a display only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }

  int scale = scale_.value_or(0);
  if (scale <= 0) {
    SDL_Rect usable{};
    scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? default_window_scale(usable.w, usable.h) : 1;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_at_start_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Dimmelborg", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             scale * kScreenWidth, scale * kScreenWidth * 3 / 4, flags);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    destroy_window();
    return false;
  }
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    frame_period_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
  // The mouse plays no part; its motion would only wake the waits.
  for (const Uint32 t : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    SDL_EventState(t, SDL_IGNORE);
  SDL_StartTextInput();
  window_open_ = true;
  must_draw_ = true;
  draw();
  return true;
}

void SdlMachine::destroy_window() {
  const bool was_open = window_ != nullptr;
  window_open_ = false;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (was_open || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlMachine::close_display() {
  if (!window_) return;
  if (shots_) shots_->shot(shown());  // the screen just before the text console returns
  destroy_window();
}

void SdlMachine::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  must_draw_ = true;
}

std::optional<Clock::time_point> SdlMachine::next_redraw() const {
  if (!window_ || (!must_draw_ && shown().revision == drawn_revision_)) return std::nullopt;
  return last_draw_ + frame_period_;
}

void SdlMachine::redraw_if_due(Clock::time_point now) {
  const auto due = next_redraw();
  if (due && now >= *due) draw();
}

void SdlMachine::draw() {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
  const FrameLayout layout = frame_layout(w, h);
  if (!texture_ || layout.scale_x != texture_layout_.scale_x || layout.scale_y != texture_layout_.scale_y) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 layout.frame_width(), layout.frame_height());
    if (!texture_) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);  // only the remainder is smoothed
  }
  texture_layout_ = layout;
  const Picture& p = shown();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  render_frame(p, layout.scale_x, layout.scale_y, static_cast<std::uint32_t*>(pixels),
               static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
  SDL_UnlockTexture(texture_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dest{layout.x, layout.y, layout.width, layout.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
  drawn_revision_ = p.revision;
  must_draw_ = false;
  last_draw_ = Clock::now();
}

// Handles one event; true when it may change what the program waits for.
bool SdlMachine::handle_event(const SDL_Event& e) {
  if (e.type != SDL_TEXTINPUT) keyboard_.flush();
  switch (e.type) {
    case SDL_QUIT:
      quitting_ = true;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        quitting_ = true;
        return true;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        must_draw_ = true;
      return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (keyboard_.key(e.key)) toggle_fullscreen();
      return false;  // the keys count once delivered (see key_delivered_)
    case SDL_TEXTINPUT:
      keyboard_.text(e.text.text);
      return false;
    default:
      return e.type == wake_event_;
  }
}

// Handles the pending events (waiting up to timeout_ms for the first when `wait`); true when
// something happened that the program may be waiting for.
bool SdlMachine::handle_events(bool wait, int timeout_ms) {
  key_delivered_ = false;
  bool relevant = false;
  SDL_Event e;
  if (wait && SDL_WaitEventTimeout(&e, timeout_ms)) relevant |= handle_event(e);
  while (SDL_PollEvent(&e)) relevant |= handle_event(e);
  keyboard_.flush();
  return relevant || key_delivered_;
}

// Without a window, the final key can come from the terminal. Returns true when it did.
bool SdlMachine::read_terminal(int timeout_ms) {
  RawTerminal raw;
  std::array<pollfd, 2> fds{{{wake_pipe_[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
  if (::poll(fds.data(), fds.size(), timeout_ms) <= 0 || !(fds[1].revents & POLLIN)) return false;
  char buf[16];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) return false;
  const KeyStroke k = terminal_key(std::string_view(buf, static_cast<std::size_t>(n)));
  deliver(k);
  KeyStroke up = k;
  up.down = false;
  deliver(up);
  return true;
}

// ---- Events, waits ------------------------------------------------------------------------------

void SdlMachine::poll() {
  take_signals();
  deliver_due();
  if (window_) {
    handle_events(false, 0);
    redraw_if_due(Clock::now());
  }
  // A wake is left for sleep(): the program may test its condition before it sleeps.
  if (quitting_ && !quit_thrown_) {
    quit_thrown_ = true;
    throw ProgramEnd{0};
  }
}

void SdlMachine::press(const KeyStroke& k) {
  for (const KeyStroke& s : press_strokes(k)) deliver(s);
}

bool SdlMachine::deliver_due() {
  if (!feeder_) return false;
  const auto keys = feeder_->due(real_ticks());
  for (const KeyStroke& k : keys) press(k);
  return !keys.empty();
}

std::optional<Clock::time_point> SdlMachine::script_moment() const {
  if (!feeder_) return std::nullopt;
  const auto due = feeder_->next_due();
  if (!due) return std::nullopt;
  return at_ns(nanos_of_player_tick(*due));
}

void SdlMachine::begin(WaitFor what) {
  const Picture& screen = shown();
  if (trace_) trace_->wait(player_clock(), what, screen);
  if (!is_key_wait(what)) return;
  if (shots_) shots_->shot(screen);
  deliver_due();
  script_key_given_ = false;
  if (feeder_) {
    if (const auto k = feeder_->key_for_wait(real_ticks())) {
      press(*k);
      script_key_given_ = true;
    }
  }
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
    happened |= take_wake();
    throw_if_quitting();
    if (happened) return;

    const auto now = Clock::now();
    std::optional<Clock::time_point> until;
    if (pause_deadline) until = at_ns(nanos_of_pause_tick(*pause_deadline));
    if (const auto s = script_moment()) until = until ? std::min(*until, *s) : *s;
    if (until && now >= *until) {
      deliver_due();
      return;
    }
    redraw_if_due(now);
    auto wake_at = until;
    if (const auto r = next_redraw()) wake_at = wake_at ? std::min(*wake_at, *r) : *r;
    int timeout_ms = -1;
    if (wake_at) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
      timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 24 * 3600 * 1000));
    }

    if (window_) {
      const bool relevant = handle_events(true, timeout_ms < 0 ? 24 * 3600 * 1000 : timeout_ms);
      throw_if_quitting();
      if (relevant) {
        take_wake();
        return;
      }
    } else if (key_wait && isatty(STDIN_FILENO)) {
      if (read_terminal(timeout_ms)) return;
    } else {
      pollfd fd{wake_pipe_[0], POLLIN, 0};
      ::poll(&fd, 1, timeout_ms);
    }
  }
}

void SdlMachine::console_write(std::uint8_t c) {
  if (c == '\r') return;  // CR LF is the console's line end; the terminal wants LF alone
  const char byte = static_cast<char>(c);
  const std::string text = utf8_from_cp437(std::string_view(&byte, 1));
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool SdlMachine::can_read_key() const {
  return window_ != nullptr || (feeder_ && !feeder_->exhausted()) || isatty(STDIN_FILENO);
}

}  // namespace

std::unique_ptr<Machine> make_sdl_machine(const MachineOptions& options) {
  return std::make_unique<SdlMachine>(options);
}

}  // namespace dim
