#include "platform/text/text_machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "machine/clocks.h"
#include "machine/cp437.h"
#include "machine/errors.h"
#include "os/environment.h"
#include "os/input_file.h"
#include "os/standard_streams.h"
#include "os/terminal.h"
#include "os/translate.h"
#include "os/wait.h"
#include "platform/live/live_machine.h"
#include "platform/live/terminal_keys.h"
#include "platform/scripts/script_keys.h"
#include "platform/text/ansi_screen.h"
#include "platform/text/pipe_keys.h"
#include "platform/text/speech.h"
#include "platform/text/speech_queue.h"
#include "platform/transcript/text_cells.h"
#include "platform/transcript/transcript.h"

namespace dim {

namespace {

const char* terminal_name() {
  const char* term = os::environment("TERM");
  return term ? term : "";
}

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr auto kEscapeWait = std::chrono::milliseconds(40);
// The terminal is redrawn at most this often while the program writes without waiting.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(16);

// The terminal's own signals: its size changes; every signal that ends the process gives it back
// first; a stop of the job lends it to the shell, and the screen is drawn anew when the job goes
// on.
constexpr os::SignalOptions kTerminalSignals{
    .resize = true, .gives_terminal_back = true, .job_control = true};

class TextMachine final : public LiveMachine {
 public:
  TextMachine(const MachineOptions& options, const TextOptions& text, AudioOutMaker audio);
  ~TextMachine() override;
  TextMachine(const TextMachine&) = delete;
  TextMachine& operator=(const TextMachine&) = delete;

  bool open_display() override;
  void close_display() override;
  void bell() override;
  void finish() override;  // also reports a transcript that could not be written

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override;
  std::uint16_t printer_write(std::string_view cp437_bytes) override;

 private:
  bool screen_form() const { return text_.form == TextForm::Screen; }

  // ---- what the program shows
  void show(bool force);
  void speak_new();
  void draw_screen();
  void out(std::string_view bytes);

  // ---- keys and waits
  void poll_events() override;
  bool wait_for_events(std::optional<Clock::time_point> until, Clock::time_point now,
                       bool key_wait) override;
  void on_wait_begin() override;
  bool key_for_wait() override { return !screen_form() && give_queued_key(); }
  bool read_input();  // true when a key was delivered or queued
  void press(const KeyStroke& k);
  bool give_queued_key();

  const TextOptions text_;

  // Screen form: while the program has the terminal, what the libraries beneath (the sound
  // device's) write to standard error is held, and written out once the terminal is given
  // back, rather than over the screen.
  os::StderrHold stderr_hold_;

  // The terminal or the pipe.
  std::unique_ptr<os::RawTerminal> terminal_;
  os::InputFile input_ = os::InputFile::standard_input();
  bool display_open_ = false;
  bool stdin_tty_ = false;
  bool input_ended_ = false;
  TerminalKeyDecoder terminal_keys_;
  PipeKeyDecoder pipe_keys_;
  std::optional<Clock::time_point> escape_since_;
  std::deque<KeyStroke> queued_;  // lines form: keys read, each for a key wait of its own
  AnsiScreen screen_;
  bool too_small_ = false;
  int too_small_for_ = 0;  // the rows the message asked for
  Transcript transcript_;
  std::unique_ptr<SpeechQueue> speech_;
  std::uint64_t shown_revision_ = UINT64_MAX;
  unsigned shown_cursor_ = 0;
  bool shown_waiting_ = false;
  Clock::time_point last_draw_{};
  std::string console_text_;  // the frame's reports, shown again once the terminal is back
  std::optional<std::size_t> prompt_at_;  // where the last key's prompt begins in it
  std::string printed_later_;             // the printer copy meant for standard output
  const bool printer_is_stdout_;
  std::string output_failure_;  // lines form: why the transcript could not be written
  const bool mute_;
};

TextMachine::TextMachine(const MachineOptions& options, const TextOptions& text,
                         AudioOutMaker audio)
    : LiveMachine(options, kTerminalSignals),
      text_(text),
      transcript_(text.form_feed),
      printer_is_stdout_(options.printer == "-"),
      mute_(options.mute) {
  stdin_tty_ = os::is_terminal(os::StandardStream::Input);
  if (screen_form()) {
    screen_ = AnsiScreen(terminal_form(text.ink));
    if (!screen_.form().can_move)
      throw std::runtime_error(
          tr("this terminal (TERM={1}) cannot place its cursor; "
             "--text=lines plays in it",
             {terminal_name()}));
  }
  if (text_.speak)
    speech_ = std::make_unique<SpeechQueue>(open_speech, [](const std::string& problem) {
      os::write_all(os::StandardStream::Error,
                    "dimmelborg: " +
                        tr("no speech service ({1}); the game goes on without speech", {problem}) +
                        "\n");
    });
  terminal_ =
      std::make_unique<os::RawTerminal>(os::TerminalKeys::All, screen_form() ? screen_.leave() : "",
                                        screen_form() ? screen_.enter() : "");
  make_clock(options, std::move(audio));
}

TextMachine::~TextMachine() {
  end_clock();  // the recording runs to the end; the sound device closes
  close_display();
  // The last screen is still said, unless a signal ended the run: then it ends as it would
  // without speech.
  if (speech_) speech_->finish(!signals().end_requested());
  terminal_.reset();
}

// ---- Sound --------------------------------------------------------------------------------------

void TextMachine::bell() {
  LiveMachine::bell();
  if (screen_form() && display_open_ && !mute_) out(screen_.form().bell_sound);  // its own bell
}

// ---- The terminal and the transcript ------------------------------------------------------------

void TextMachine::out(std::string_view bytes) {
  if (bytes.empty() || !output_failure_.empty()) return;
  const std::error_code error = os::write_whole(os::StandardStream::Output, bytes);
  if (!error) return;
  // A reader that went away ends the run quietly; a write that failed (a full disk) is an
  // error, reported when the run has ended.
  // A terminal that went away (the screen form) is the same as a reader that did.
  if (!screen_form() && error != std::errc::broken_pipe && error != std::errc::interrupted)
    output_failure_ = tr("cannot write to standard output: {1}", {error.message()});
  request_quit();
}

void TextMachine::finish() {
  LiveMachine::finish();
  if (!output_failure_.empty()) throw std::runtime_error(output_failure_);
}

bool TextMachine::open_display() {
  if (display_open_) return true;
  display_open_ = true;
  if (screen_form()) {
    stderr_hold_.hold();
    out(screen_.enter());
    screen_.invalidate();
  }
  show(true);
  return true;
}

void TextMachine::close_display() {
  if (!display_open_) return;
  show(true);
  recording().last_picture(shown());
  display_open_ = false;
  if (screen_form()) {
    terminal_->release();
    os::write_all(os::StandardStream::Error, stderr_hold_.release());
  } else {
    out(transcript_.finish(shown()));
  }
  // The frame's report and the printer copy, where they can be read once the game has gone.
  if (prompt_at_) console_text_.resize(std::min(*prompt_at_, console_text_.size()));
  if (screen_form() && !console_text_.empty()) {
    if (console_text_.back() != '\n') console_text_ += '\n';
    os::write_all(os::StandardStream::Error, console_text_);
  }
  if (!printed_later_.empty()) os::write_all(os::StandardStream::Output, printed_later_);
  console_text_.clear();
  printed_later_.clear();
}

void TextMachine::draw_screen() {
  const auto size = os::terminal_size();
  const int rows_needed = row_shows_anything(shown(), kTextRows - 1) ? kTextRows : kTextRows - 1;
  const bool small = size && (size->first < kTextColumns || size->second < rows_needed);
  if (small) {
    if (!too_small_ || signals().take_resized() || rows_needed != too_small_for_)
      out(screen_.too_small(size->first, size->second, rows_needed));
    too_small_ = true;
    too_small_for_ = rows_needed;
    screen_.invalidate();
    return;
  }
  if (too_small_) {
    out(screen_.clear());
    too_small_ = false;
  }
  AnsiScreen::Cursor cursor = AnsiScreen::Cursor::Hidden;
  if (!waits().empty() && waits().back() == WaitFor::Entry) {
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
  // A terminal of 24 rows shows 24; row 25 is blank then.
  const int rows = size ? std::min(size->second, kTextRows) : kTextRows;
  out(screen_.update(shown(), cursor, rows));
}

// Brings the terminal or the transcript up to the picture. `force`: the program is about to
// wait, so whatever is new is shown now.
void TextMachine::show(bool force) {
  if (!display_open_) return;
  const Picture& p = shown();
  const bool waiting = !waits().empty() && is_key_wait(waits().back());
  // The cursor moves without a change of the picture (an empty row printed).
  const unsigned cursor = p.cursor_row * 100u + p.cursor_col;
  if (p.revision == shown_revision_ && cursor == shown_cursor_ && waiting == shown_waiting_ &&
      !signals().resized())
    return;
  const auto now = Clock::now();
  if (screen_form()) {
    if (!force && now - last_draw_ < kRedrawPeriod && !signals().resized()) return;
    if (signals().resized()) screen_.invalidate();
    draw_screen();
    signals().clear_resized();
    last_draw_ = now;
  } else {
    out(transcript_.update(p, waiting));
  }
  if (speech_) {
    if (screen_form()) transcript_.update(p, waiting);  // read for speech alone
    speak_new();
  }
  shown_revision_ = p.revision;
  shown_cursor_ = cursor;
  shown_waiting_ = waiting;
}

void TextMachine::speak_new() {
  Transcript::Speech s = transcript_.take_speech();
  if (s.new_screen) speech_->stop();
  for (const std::string& line : s.say) speech_->say(line);
}

// ---- Keys, waits --------------------------------------------------------------------------------

void TextMachine::on_wait_begin() {
  show(true);
  // The last key's prompt is over once the terminal is back: it is not shown again there.
  if (waits().back() == WaitFor::Key) prompt_at_ = console_text_.rfind('\n') + 1;
  // A wait for any key says nothing on the screen itself: the transcript and the speech say it.
  const WaitFor what = waits().back();
  if (!display_open_ || what == WaitFor::Entry || !is_key_wait(what)) return;
  if (screen_form() && !speech_) return;
  const std::string mark = transcript_.key_wait();
  if (!screen_form()) out(mark);
  if (speech_) speak_new();
}

void TextMachine::press(const KeyStroke& k) { press_key(*this, k); }

// Reads what standard input holds now (it is readable). The screen form types every key at
// once, as a keyboard would; the lines form queues them, one for each key wait.
bool TextMachine::read_input() {
  char buf[256];
  const os::ReadResult got = input_.read(buf, sizeof buf);
  if (got.status == os::ReadResult::Status::Again || got.status == os::ReadResult::Status::Failed)
    return false;
  std::vector<KeyStroke> keys;
  const bool terminal_keys = screen_form() || stdin_tty_;
  if (got.status == os::ReadResult::Status::End) {
    input_ended_ = true;
    keys = terminal_keys ? terminal_keys_.flush() : pipe_keys_.finish();
    if (screen_form()) request_quit();  // the terminal has gone
  } else {
    const std::string_view bytes(buf, got.size);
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

void TextMachine::poll_events() {
  if (screen_form() && !input_ended_ && os::wait_for(input_.handle(), os::kNoWaitHandle, 0).input)
    read_input();
  show(false);
}

bool TextMachine::wait_for_events(std::optional<Clock::time_point> until, Clock::time_point now,
                                  bool key_wait) {
  const bool lines_keys = !screen_form() && key_wait;
  if (escape_since_ && now >= *escape_since_ + kEscapeWait) {
    // Nothing followed the ESC: the Esc key (or an unfinished sequence, dropped).
    escape_since_.reset();
    const auto keys = terminal_keys_.flush();
    if (screen_form()) {
      for (const KeyStroke& k : keys) press(k);
      if (!keys.empty()) return true;
    } else {
      queued_.insert(queued_.end(), keys.begin(), keys.end());
    }
  }
  if (lines_keys && give_queued_key()) {
    note_key_given();
    return true;
  }
  if (lines_keys && input_ended_ && !until && !clock().running())
    throw MachineStop{3, tr("the input ended while the program waits for a key")};
  show(true);

  auto wake_at = until;
  if (escape_since_) {
    wake_at = earliest(wake_at, *escape_since_ + kEscapeWait);
  }
  const bool watch_input = !input_ended_ && (screen_form() || key_wait);
  const os::WaitResult ready = os::wait_for(watch_input ? input_.handle() : os::kNoWaitHandle,
                                            wakeup().handle(), timeout_ms(wake_at, now));
  return ready.input && read_input() && screen_form();
}

// ---- Console, printer ---------------------------------------------------------------------------

void TextMachine::console_write(std::uint8_t c) {
  // The screen shows it; the screen form also keeps it for the terminal that comes back.
  if (!screen_form() || c == '\r') return;
  const char byte = static_cast<char>(c);
  console_text_ += utf8_from_cp437(std::string_view(&byte, 1));
}

bool TextMachine::can_read_key() const {
  if (!script().exhausted()) return true;
  if (screen_form()) return !input_ended_;
  return !input_ended_ || !queued_.empty();
}

std::uint16_t TextMachine::printer_write(std::string_view cp437_bytes) {
  if (printer_is_stdout_) {
    // Standard output is the screen or the transcript now: the copy is handed over after it,
    // whole, rather than mixed into it.
    printed_later_ += utf8_from_cp437(cp437_bytes);
    return 0;
  }
  return LiveMachine::printer_write(cp437_bytes);
}

}  // namespace

std::unique_ptr<Machine> make_text_machine(const MachineOptions& options, const TextOptions& text,
                                           AudioOutMaker audio) {
  return std::make_unique<TextMachine>(options, text, std::move(audio));
}

}  // namespace dim
