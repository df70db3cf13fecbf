#include "platform/text/text_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/clocks.h"
#include "machine/cp437.h"
#include "machine/errors.h"
#include "platform/recording/recording.h"
#include "platform/sdl/machine_time.h"
#include "platform/sdl/player_clock.h"
#include "platform/text/ansi_screen.h"
#include "platform/text/pipe_keys.h"
#include "platform/text/speech.h"
#include "platform/text/terminal.h"
#include "platform/text/terminal_keys.h"
#include "platform/text/transcript.h"

namespace dim {

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr auto kEscapeWait = std::chrono::milliseconds(40);
// The terminal is redrawn at most this often while the program writes without waiting.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(16);

class TextMachine final : public Machine {
 public:
  TextMachine(const MachineOptions& options, const TextOptions& text);
  ~TextMachine() override;
  TextMachine(const TextMachine&) = delete;
  TextMachine& operator=(const TextMachine&) = delete;

  bool open_display() override;
  void close_display() override;
  void poll() override;

  void wait_begin(WaitFor what) override;
  void sleep(std::optional<std::uint64_t> pause_deadline) override;
  void wait_end() override;
  std::uint64_t pause_clock() const override { return time_.pause_ticks(); }
  std::uint64_t player_clock() const override { return clock_->now(); }

  void start_player_clock() override { clock_->start(); }
  void stop_player_clock() override { clock_->stop(); }
  void lock_player() override { clock_->lock(); }
  void unlock_player() override { clock_->unlock(); }
  void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) override;
  void speaker_off() override;
  void bell() override;

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override;
  std::uint16_t printer_write(std::string_view cp437_bytes) override;

  void trace_entry(std::string_view cp437_text, std::optional<float> value,
                   std::string_view rejection) override {
    recording_.entry(player_clock(), cp437_text, value, rejection);
  }
  void trace_end(std::uint16_t code) override { recording_.end(player_clock(), code); }

 private:
  bool screen_form() const { return text_.form == TextForm::Screen; }
  const Picture& shown() const { return picture() ? *picture() : blank_; }

  // ---- clocks
  std::uint64_t real_ticks() const { return time_.player_ticks(); }
  void wake();  // from the player's clock: a wait may have ended

  // ---- what the program shows
  void show(bool force);
  void draw_screen();
  void out(std::string_view bytes);

  // ---- keys and signals
  bool take_signals();  // true when a key came of them
  bool take_wake();
  bool read_input();  // true when a key was delivered or queued
  void press(const KeyStroke& k);
  bool give_queued_key();
  void begin(WaitFor what);
  std::optional<Clock::time_point> script_moment() const;
  void throw_if_quitting();

  const MachineTime time_;
  const TextOptions text_;
  Recording recording_;
  Picture blank_;

  // The player's ticks on the monotonic clock, and the speaker they drive: the desktop's, with
  // its sound device unless muted, and the WAV recording.
  std::unique_ptr<PlayerClock> clock_;

  int wake_pipe_[2] = {-1, -1};
  // Screen form: while the program has the terminal, what the libraries beneath (the sound
  // device's) write to standard error goes into a pipe, and is written out once the terminal is
  // given back, rather than over the screen.
  void hold_stderr();
  void release_stderr();
  int stderr_saved_ = -1;
  int stderr_pipe_ = -1;  // the pipe's reading end
  std::atomic<bool> wake_pending_{false};
  SignalCounts* signals_ = nullptr;
  bool quitting_ = false;
  bool quit_thrown_ = false;

  // The terminal or the pipe.
  std::unique_ptr<TerminalHold> terminal_;
  bool display_open_ = false;
  bool stdin_tty_ = false;
  bool input_ended_ = false;
  TerminalKeyDecoder terminal_keys_;
  PipeKeyDecoder pipe_keys_;
  std::optional<Clock::time_point> escape_since_;
  std::deque<KeyStroke> queued_;  // lines form: keys read, each for a key wait of its own
  AnsiScreen screen_;
  bool too_small_ = false;
  Transcript transcript_;
  std::unique_ptr<Speech> speech_;
  std::uint64_t shown_revision_ = UINT64_MAX;
  unsigned shown_cursor_ = 0;
  bool shown_waiting_ = false;
  Clock::time_point last_draw_{};
  std::string console_text_;   // the frame's reports, shown again once the terminal is back
  std::string printed_later_;  // screen form: the printer copy meant for standard output
  const bool printer_is_stdout_;

  std::vector<WaitFor> waits_;
  bool key_given_ = false;  // the key wait now running got a key
};

TextMachine::TextMachine(const MachineOptions& options, const TextOptions& text)
    : text_(text),
      recording_(options),
      transcript_(text.form_feed),
      printer_is_stdout_(options.printer == "-") {
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe");
  stdin_tty_ = isatty(STDIN_FILENO) != 0;
  if (text_.speak) {
    std::string problem;
    speech_ = open_speech(problem);
    if (!speech_)
      std::fprintf(stderr, "dimmelborg: no speech service (%s); the game goes on without speech\n",
                   problem.c_str());
  }
  signals_ = &install_signal_handlers(wake_pipe_[1]);
  terminal_ = std::make_unique<TerminalHold>(screen_form() || stdin_tty_,
                                             screen_form() ? AnsiScreen::leave() : "");
  clock_ = std::make_unique<PlayerClock>(
      time_,
      PlayerClock::Options{.mute = options.mute, .volume = options.volume, .wav = recording_.wav()},
      [this] { return player_tick(); }, [this] { wake(); });
}

TextMachine::~TextMachine() {
  clock_.reset();  // the recording runs to the end; the sound device closes
  close_display();
  terminal_.reset();
  remove_signal_handlers();
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
}

// ---- Sound and the player's clock
// ----------------------------------------------------------------

void TextMachine::wake() {
  if (wake_pending_.exchange(true)) return;
  const char byte = 1;
  [[maybe_unused]] const auto n = write(wake_pipe_[1], &byte, 1);
}

void TextMachine::sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  recording_.tone(player_clock(), kind, ticks, divisor);
  clock_->set_divisor(divisor);
}

void TextMachine::speaker_off() {
  recording_.speaker_off(player_clock());
  clock_->off();
}

void TextMachine::bell() {
  recording_.bell(player_clock());
  clock_->bell();
  if (screen_form() && display_open_) out("\a");  // the terminal's own bell
}

// ---- The terminal and the transcript ------------------------------------------------------------

void TextMachine::out(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!write_all(STDOUT_FILENO, bytes)) quitting_ = true;  // nobody reads us any more
}

bool TextMachine::open_display() {
  if (display_open_) return true;
  display_open_ = true;
  if (screen_form()) {
    hold_stderr();
    out(AnsiScreen::enter());
    screen_.invalidate();
  }
  show(true);
  return true;
}

void TextMachine::close_display() {
  if (!display_open_) return;
  show(true);
  recording_.last_picture(shown());
  display_open_ = false;
  if (screen_form()) {
    terminal_->release();
    release_stderr();
  } else {
    out(transcript_.finish(shown()));
  }
  // The frame's report and the printer copy, where they can be read once the game has gone.
  if (screen_form() && !console_text_.empty()) {
    if (console_text_.back() != '\n') console_text_ += '\n';
    write_all(STDERR_FILENO, console_text_);
  }
  if (!printed_later_.empty()) write_all(STDOUT_FILENO, printed_later_);
  console_text_.clear();
  printed_later_.clear();
}

void TextMachine::draw_screen() {
  const auto size = terminal_size();
  const bool small = size && (size->first < kTextColumns || size->second < kTextRows);
  if (small) {
    if (!too_small_ || signals_->resized.exchange(false))
      out(AnsiScreen::too_small(size->first, size->second));
    too_small_ = true;
    screen_.invalidate();
    return;
  }
  if (too_small_) {
    out("\x1b[0;40;37m\x1b[2J");
    too_small_ = false;
  }
  AnsiScreen::Cursor cursor = AnsiScreen::Cursor::Hidden;
  if (!waits_.empty() && waits_.back() == WaitFor::Entry) {
    // The line editor's cursor: a full block (overwrite) lights the top of its cell, the half
    // block of insert mode only the bottom.
    const Picture& p = shown();
    cursor = AnsiScreen::Cursor::Block;
    const int row = p.cursor_row - 1, col = std::min<int>(p.cursor_col, kTextColumns) - 1;
    if (row >= 0 && row < kTextRows &&
        p.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == ' ' &&
        p.at(col * 8, row * 8) == 0)
      cursor = AnsiScreen::Cursor::Underline;
  }
  out(screen_.update(shown(), cursor));
}

// Brings the terminal or the transcript up to the picture. `force`: the program is about to
// wait, so whatever is new is shown now.
void TextMachine::show(bool force) {
  if (!display_open_) return;
  const Picture& p = shown();
  const bool waiting = !waits_.empty() && is_key_wait(waits_.back());
  // The cursor moves without a change of the picture (an empty row printed).
  const unsigned cursor = p.cursor_row * 100u + p.cursor_col;
  if (p.revision == shown_revision_ && cursor == shown_cursor_ && waiting == shown_waiting_ &&
      !signals_->resized)
    return;
  const auto now = Clock::now();
  if (screen_form()) {
    if (!force && now - last_draw_ < kRedrawPeriod && !signals_->resized) return;
    if (signals_->resized) screen_.invalidate();
    draw_screen();
    signals_->resized = false;
    last_draw_ = now;
  } else {
    out(transcript_.update(p, waiting));
  }
  if (speech_) {
    if (screen_form()) transcript_.update(p, waiting);  // read for speech alone
    Transcript::Speech s = transcript_.take_speech();
    if (s.new_screen) speech_->stop();
    for (const std::string& line : s.say) speech_->say(line);
  }
  shown_revision_ = p.revision;
  shown_cursor_ = cursor;
  shown_waiting_ = waiting;
}

void TextMachine::hold_stderr() {
  int fds[2];
  if (stderr_saved_ >= 0 || pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  stderr_saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (stderr_saved_ < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
    if (stderr_saved_ >= 0) close(stderr_saved_);
    stderr_saved_ = -1;
    close(fds[0]);
    close(fds[1]);
    return;
  }
  close(fds[1]);
  stderr_pipe_ = fds[0];
}

void TextMachine::release_stderr() {
  if (stderr_saved_ < 0) return;
  dup2(stderr_saved_, STDERR_FILENO);
  close(stderr_saved_);
  stderr_saved_ = -1;
  // What was written meanwhile (a full pipe dropped the rest; standard error never blocks).
  std::string held;
  char buf[4096];
  for (ssize_t n; (n = read(stderr_pipe_, buf, sizeof buf)) > 0;)
    held.append(buf, static_cast<std::size_t>(n));
  close(stderr_pipe_);
  stderr_pipe_ = -1;
  write_all(STDERR_FILENO, held);
}

// ---- Keys, signals, waits -----------------------------------------------------------------------

void TextMachine::press(const KeyStroke& k) { press_key(*this, k); }

bool TextMachine::take_signals() {
  if (signals_->end) quitting_ = true;
  bool keys = false;
  for (int n = signals_->interrupts.exchange(0); n > 0; --n) {
    // An interrupt from the terminal is the Break key with Ctrl held.
    deliver(make_stroke(Key::Break, 0, {.ctrl = true}, true));
    deliver(make_stroke(Key::Break, 0, {.ctrl = true}, false));
    keys = true;
  }
  return keys;
}

bool TextMachine::take_wake() {
  char buf[64];
  while (read(wake_pipe_[0], buf, sizeof buf) > 0) {}
  return wake_pending_.exchange(false);
}

void TextMachine::throw_if_quitting() {
  if (quitting_ && !quit_thrown_) {
    quit_thrown_ = true;
    throw ProgramEnd{0};
  }
}

// Reads what standard input holds now (it is readable). The screen form types every key at
// once, as a keyboard would; the lines form queues them, one for each key wait.
bool TextMachine::read_input() {
  char buf[256];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0) return false;
  std::vector<KeyStroke> keys;
  const bool terminal_keys = screen_form() || stdin_tty_;
  if (n == 0) {
    input_ended_ = true;
    keys = terminal_keys ? terminal_keys_.flush() : pipe_keys_.finish();
    if (screen_form()) quitting_ = true;  // the terminal has gone
  } else {
    const std::string_view bytes(buf, static_cast<std::size_t>(n));
    keys = terminal_keys ? terminal_keys_.feed(bytes) : pipe_keys_.feed(bytes);
  }
  escape_since_.reset();
  if (terminal_keys && terminal_keys_.pending()) escape_since_ = Clock::now();
  if (screen_form()) {
    for (const KeyStroke& k : keys) press(k);
    return !keys.empty();
  }
  queued_.insert(queued_.end(), keys.begin(), keys.end());
  return !keys.empty();
}

bool TextMachine::give_queued_key() {
  if (queued_.empty()) return false;
  const KeyStroke k = queued_.front();
  queued_.pop_front();
  press(k);
  return true;
}

void TextMachine::poll() {
  take_signals();
  recording_.type_due_keys(*this, real_ticks());
  if (screen_form() && !input_ended_) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP))) read_input();
  }
  show(false);
  throw_if_quitting();
}

void TextMachine::begin(WaitFor what) {
  {
    // The tick read and the line written under the player's lock: the clock's thread writes
    // the tones of later ticks after it, in the order of their ticks.
    PlayerLock lock(*this);
    recording_.trace_wait(player_clock(), what, shown());
  }
  recording_.picture_at_wait(what, shown());
  recording_.check();  // a recording that cannot be written (a full disk) ends the run here
  show(true);
  key_given_ = false;
  if (!is_key_wait(what)) return;
  recording_.type_due_keys(*this, real_ticks());
  key_given_ = recording_.type_key_for_wait(*this, real_ticks());
  if (!key_given_ && !screen_form()) key_given_ = give_queued_key();
}

void TextMachine::wait_begin(WaitFor what) {
  waits_.push_back(what);
  begin(what);
}

void TextMachine::wait_end() {
  if (!waits_.empty()) waits_.pop_back();
  key_given_ = false;
}

std::optional<Clock::time_point> TextMachine::script_moment() const {
  const auto due = recording_.script().next_due();
  if (!due) return std::nullopt;
  return time_.player_tick_moment(*due);
}

// clang-format off
void TextMachine::sleep(std::optional<std::uint64_t> pause_deadline) {
  throw_if_quitting();
  if (key_given_ && !waits_.empty()) {
    // The key this wait got did not end it (a Shift while paused): it begins again.
    begin(waits_.back());
    return;
  }
  const bool key_wait = !waits_.empty() && is_key_wait(waits_.back());
  const bool lines_keys = !screen_form() && key_wait;
  for (;;) {
    bool happened = take_signals();
    happened |= take_wake();
    throw_if_quitting();
    if (happened) return;

    const auto now = Clock::now();
    std::optional<Clock::time_point> until;
    if (pause_deadline) until = time_.pause_tick_moment(*pause_deadline);
    if (const auto s = script_moment()) until = until ? std::min(*until, *s) : *s;
    if (until && now >= *until) {
      recording_.type_due_keys(*this, real_ticks());
      return;
    }
    if (escape_since_ && now >= *escape_since_ + kEscapeWait) {
      // Nothing followed the ESC: the Esc key (or an unfinished sequence, dropped).
      escape_since_.reset();
      const auto keys = terminal_keys_.flush();
      if (screen_form()) {
        for (const KeyStroke& k : keys) press(k);
        if (!keys.empty()) return;
      } else {
        queued_.insert(queued_.end(), keys.begin(), keys.end());
      }
    }
    if (lines_keys && give_queued_key()) {
      key_given_ = true;
      return;
    }
    if (lines_keys && input_ended_ && !until && !clock_->running())
      throw MachineStop{3, "the input ended while the program waits for a key"};
    show(true);

    auto wake_at = until;
    if (escape_since_) {
      const auto e = *escape_since_ + kEscapeWait;
      wake_at = wake_at ? std::min(*wake_at, e) : e;
    }
    int timeout_ms = -1;
    if (wake_at) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
      timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 24 * 3600 * 1000));
    }
    const bool watch_input = !input_ended_ && (screen_form() || key_wait);
    std::array<pollfd, 2> fds{{{wake_pipe_[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
    const nfds_t count = watch_input ? 2 : 1;
    if (::poll(fds.data(), count, timeout_ms) <= 0) continue;
    if (watch_input && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (read_input() && screen_form()) return;
    }
  }
}
// clang-format on

// ---- Console, printer ---------------------------------------------------------------------------

void TextMachine::console_write(std::uint8_t c) {
  // The screen shows it; the screen form also keeps it for the terminal that comes back.
  if (!screen_form() || c == '\r') return;
  const char byte = static_cast<char>(c);
  console_text_ += utf8_from_cp437(std::string_view(&byte, 1));
}

bool TextMachine::can_read_key() const {
  if (!recording_.script().exhausted()) return true;
  if (screen_form()) return !input_ended_;
  return !input_ended_ || !queued_.empty();
}

std::uint16_t TextMachine::printer_write(std::string_view cp437_bytes) {
  if (screen_form() && printer_is_stdout_) {
    // Standard output is the screen now: the copy is handed over when the terminal is back.
    printed_later_ += utf8_from_cp437(cp437_bytes);
    return 0;
  }
  return recording_.print(cp437_bytes);
}

}  // namespace

std::unique_ptr<Machine> make_text_machine(const MachineOptions& options, const TextOptions& text) {
  return std::make_unique<TextMachine>(options, text);
}

}  // namespace dim
