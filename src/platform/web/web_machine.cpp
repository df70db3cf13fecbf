#include "platform/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "machine/clocks.h"
#include "machine/cp437.h"
#include "platform/speaker/speaker.h"
#include "platform/speaker/tick_driver.h"
#include "platform/transcript/transcript.h"
#include "platform/web/web_keys.h"

// The page side of the machine: `Module.page`, set by the page before the program starts.
// Its methods only take or give plain values; none of them calls back into the program.

// Hands the event loop back to the browser until a key, a report of the sound worklet, a wake
// or `ms` milliseconds (none when negative).
EM_ASYNC_JS(void, web_sleep, (double ms), { await Module.page.sleep(ms); });
// Lets the browser run its event loop once, for a program that computes for a long time.
EM_ASYNC_JS(void, web_yield, (), { await Module.page.yieldNow(); });

// The next key event: its flags (1 down, 2 Shift, 4 Ctrl, 8 Alt, 16 AltGr), or -1 when none.
EM_JS(int, web_next_key, (char* code, int code_len, char* key, int key_len), {
  const e = Module.page.takeKey();
  if (!e) return -1;
  stringToUTF8(e.code, code, code_len);
  stringToUTF8(e.key, key, key_len);
  return e.flags;
});

// Whether sound plays: false when muted, without audio, or when the audio clock stopped.
EM_JS(int, web_audio_ready, (), { return Module.page.audioReady() ? 1 : 0; });
// Samples the worklet has taken from what it was given.
EM_JS(double, web_audio_consumed, (), { return Module.page.audioConsumed(); });
EM_JS(void, web_audio_play, (const std::int16_t* samples, int n),
      { Module.page.audioPlay(HEAP16.slice(samples >> 1, (samples >> 1) + n)); });
// The volume the player chose on the page, 0 to 100 (0 when muted there).
EM_JS(int, web_volume, (), { return Module.page.volume(); });
// Nothing more to play for now: the page may suspend the audio.
EM_JS(void, web_audio_idle, (), { Module.page.audioIdle(); });

EM_JS(void, web_present, (const std::uint8_t* rgba, int bytes),
      { Module.page.present(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, web_display, (int on), { Module.page.display(on != 0); });
EM_JS(void, web_console, (const char* utf8, int bytes),
      { Module.page.consoleText(UTF8ToString(utf8, bytes)); });
EM_JS(void, web_print, (const char* utf8, int bytes),
      { Module.page.print(UTF8ToString(utf8, bytes)); });
// What the transcript of the screen gained (UTF-8 lines), for the live region and the text view.
EM_JS(void, web_transcript, (const char* utf8, int bytes),
      { Module.page.transcript(UTF8ToString(utf8, bytes)); });
// What the program waits for now: a WaitFor, or -1 when it does not wait for a key.
EM_JS(void, web_waiting, (int what), { Module.page.waiting(what); });

namespace dim {

namespace {

// The sound is rendered this far ahead of what the worklet has played (85 ms): enough to ride
// out a busy moment of the page, little enough that a key's beep follows the key.
constexpr std::uint64_t kLead = 4096;
// While the program computes, the ticks run only when the worklet is about to run dry: a
// program that answers a tick within the rest of the lead does so on that tick, as headless.
constexpr std::uint64_t kLowWater = 1024;
constexpr std::size_t kChunk = 1024;  // samples handed to the worklet at a time, at most
// A program that computes lets the browser draw and take keys this often.
constexpr double kYieldMs = 15;

class WebMachine final : public Machine {
 public:
  explicit WebMachine(const WebOptions& options)
      : speaker_(options.volume),
        volume_(options.volume),
        start_ms_(emscripten_get_now()),
        played_before_(static_cast<std::uint64_t>(web_audio_consumed())) {}

  bool open_display() override {
    display_open_ = true;
    web_display(1);
    must_present_ = true;
    present_if_changed();
    return true;
  }
  void close_display() override {
    present_if_changed();
    if (const Picture* p = picture(); p && display_open_) tell(transcript_.finish(*p));
    display_open_ = false;
    web_display(0);
  }
  void poll() override;

  void wait_begin(WaitFor what) override;
  void sleep(std::optional<std::uint64_t> pause_deadline) override;
  void wait_end() override;
  std::uint64_t pause_clock() const override { return pause_ticks_at(elapsed_ns()); }
  std::uint64_t player_clock() const override { return ticks_; }

  void start_player_clock() override;
  void stop_player_clock() override {
    clock_running_ = false;
    fade_out();
  }
  void lock_player() override { ++locks_; }
  void unlock_player() override { --locks_; }
  void sound(ToneKind, std::uint16_t, std::uint16_t divisor) override {
    speaker_.set_divisor(divisor);
    sounding_ = true;
  }
  void speaker_off() override {
    speaker_.off();
    fade_out();
  }
  void bell() override {
    speaker_.bell();
    quiet_from_ = std::max(quiet_from_, speaker_.time() + kBellSamples + Speaker::kStepLength);
  }

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override { return true; }
  std::uint16_t printer_write(std::string_view cp437_bytes) override {
    const std::string text = utf8_from_cp437(cp437_bytes);
    web_print(text.data(), static_cast<int>(text.size()));
    return 0;  // the page keeps the copy in memory: it cannot fail
  }
  void trace_entry(std::string_view, std::optional<float>, std::string_view) override {}
  void trace_end(std::uint16_t) override {}

 private:
  std::uint64_t elapsed_ns() const {
    const double ms = emscripten_get_now() - start_ms_;
    return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms * 1e6);
  }
  double ms_at(std::uint64_t ns) const { return start_ms_ + static_cast<double>(ns) / 1e6; }

  // The speaker is off: what it sounded still has its last edge to render.
  void fade_out() {
    if (sounding_) quiet_from_ = std::max(quiet_from_, speaker_.time() + Speaker::kStepLength);
    sounding_ = false;
  }
  bool take_keys();
  bool pump(bool only_if_low = false);
  bool pump_audio(bool only_if_low);
  bool pump_clock();
  void on_tick(bool& wake);
  void flush_audio();
  void present_if_changed();
  void tell(const std::string& text) {
    if (!text.empty()) web_transcript(text.data(), static_cast<int>(text.size()));
  }
  void tell_waiting() {
    web_waiting(waits_.empty() || !is_key_wait(waits_.back()) ? -1
                                                              : static_cast<int>(waits_.back()));
  }

  Speaker speaker_;
  int volume_;  // the speaker's now
  TickDriver driver_{speaker_};
  const double start_ms_;
  WebKeyboard keyboard_;

  std::uint64_t ticks_ = 0;  // player ticks run since the start
  bool clock_running_ = false;
  int locks_ = 0;
  bool wake_pending_ = false;  // a tick woke the program while it was not sleeping

  // Sound: rendered into chunks for the worklet, up to kLead samples ahead of it.
  bool audio_ = false;
  bool idle_ = true;
  const std::uint64_t played_before_;  // samples the page played before this run
  std::uint64_t quiet_from_ = 0;       // the speaker's time from which it renders only silence
  bool sounding_ = false;              // a tone was set since the speaker last went off
  std::array<std::int16_t, kChunk> chunk_{};
  std::size_t filled_ = 0;

  // Without sound the ticks come from the page's clock, counted from the clock's start.
  std::uint64_t clock_origin_ns_ = 0;
  std::uint64_t clock_ticks_ = 0;

  bool display_open_ = false;
  bool must_present_ = false;
  std::uint64_t presented_revision_ = 0;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight * 4> rgba_{};
  double last_yield_ms_ = 0;

  std::string console_line_;

  // The screen as text for the page's live region: brought up to the picture whenever it is
  // drawn, the row of the cursor at the start of each key wait.
  Transcript transcript_;
  std::vector<WaitFor> waits_;  // the waits begun and not ended, innermost last
};

void WebMachine::wait_begin(WaitFor what) {
  waits_.push_back(what);
  present_if_changed();
  const Picture* p = picture();
  if (display_open_ && p && is_key_wait(what)) {
    tell(transcript_.update(*p, true));
    // A wait for any key shows nothing of itself on the screen: the transcript says it.
    if (what != WaitFor::Entry) tell(transcript_.key_wait());
  }
  tell_waiting();
}

void WebMachine::wait_end() {
  if (!waits_.empty()) waits_.pop_back();
  tell_waiting();
}

bool WebMachine::take_keys() {
  bool any = false;
  std::array<char, 32> code{}, key{};
  for (;;) {
    const int flags = web_next_key(code.data(), static_cast<int>(code.size()), key.data(),
                                   static_cast<int>(key.size()));
    if (flags < 0) return any;
    const WebKeyEvent e{.code = code.data(),
                        .key = key.data(),
                        .down = (flags & 1) != 0,
                        .shift = (flags & 2) != 0,
                        .ctrl = (flags & 4) != 0,
                        .alt = (flags & 8) != 0,
                        .alt_graph = (flags & 16) != 0};
    if (const auto k = keyboard_.stroke(e)) {
      deliver(*k);
      any = true;
    }
  }
}

void WebMachine::on_tick(bool& wake) {
  ++ticks_;
  if (clock_running_ && player_tick()) wake = true;
}

// Runs the player's ticks that are due; true when one of them woke the program.
bool WebMachine::pump(bool only_if_low) {
  if (locks_ > 0) return false;  // the program is changing what the tick reads
  const bool audio = web_audio_ready() != 0;
  if (audio != audio_) {
    audio_ = audio;
    clock_origin_ns_ = elapsed_ns();  // from now on, ticks from the page's clock (or not)
    clock_ticks_ = 0;
  }
  return audio_ ? pump_audio(only_if_low) : pump_clock();
}

// With sound the sample clock is the player's clock: the ticks run as their samples are
// rendered, and rendering follows what the worklet has played. Rendering stops at a tick that
// wakes the program, so that what the program does then lands on that tick's sample.
bool WebMachine::pump_audio(bool only_if_low) {
  // The page counts the samples of every run; this run's speaker, its own from 0.
  const auto consumed = static_cast<std::uint64_t>(web_audio_consumed()) - played_before_;
  if (only_if_low && speaker_.position() >= consumed + kLowWater) return false;
  const std::uint64_t target = consumed + kLead;
  // A change on the page sounds from the next samples rendered, some 85 ms ahead.
  if (const int volume = web_volume(); volume != volume_) {
    speaker_.set_volume(volume);
    volume_ = volume;
  }
  bool wake = false;
  while (!wake && speaker_.position() < target &&
         (clock_running_ || speaker_.time() < quiet_from_)) {
    const std::size_t n =
        std::min<std::size_t>({kChunk - filled_, driver_.samples_to_next_tick(),
                               static_cast<std::size_t>(target - speaker_.position())});
    driver_.render(chunk_.data() + filled_, n, [&](std::uint64_t) { on_tick(wake); });
    filled_ += n;
    if (filled_ == kChunk) flush_audio();
  }
  flush_audio();
  if (!clock_running_ && speaker_.time() >= quiet_from_ && !idle_) {
    idle_ = true;
    web_audio_idle();
  }
  return wake;
}

void WebMachine::flush_audio() {
  if (filled_ == 0) return;
  web_audio_play(chunk_.data(), static_cast<int>(filled_));
  filled_ = 0;
  idle_ = false;
}

// Without sound: the ticks at their moments on the page's clock.
bool WebMachine::pump_clock() {
  if (!clock_running_) return false;
  const std::uint64_t due = player_ticks_at(elapsed_ns() - clock_origin_ns_);
  bool wake = false;
  while (!wake && clock_running_ && clock_ticks_ < due) {
    ++clock_ticks_;
    on_tick(wake);
  }
  return wake;
}

void WebMachine::start_player_clock() {
  if (!audio_) {
    // The ticks that passed while it stood still are not the player's.
    clock_origin_ns_ = elapsed_ns();
    clock_ticks_ = 0;
  }
  clock_running_ = true;
}

void WebMachine::poll() {
  take_keys();
  if (pump(true)) wake_pending_ = true;  // left for sleep(): the program may test first
  if (emscripten_get_now() - last_yield_ms_ < kYieldMs) return;
  present_if_changed();
  web_yield();
  last_yield_ms_ = emscripten_get_now();
  take_keys();
  if (pump(true)) wake_pending_ = true;
}

void WebMachine::sleep(std::optional<std::uint64_t> pause_deadline) {
  for (;;) {
    bool happened = take_keys();
    if (pump()) happened = true;
    if (wake_pending_) happened = true;
    wake_pending_ = false;
    if (happened) return;

    const std::uint64_t now_ns = elapsed_ns();
    std::optional<std::uint64_t> until;  // in nanoseconds since the start
    if (pause_deadline) {
      until = nanos_of_pause_tick(*pause_deadline);
      if (now_ns >= *until) return;
    }
    if (!audio_ && clock_running_) {
      const std::uint64_t next = clock_origin_ns_ + nanos_of_player_tick(clock_ticks_ + 1);
      until = until ? std::min(*until, next) : next;
    }
    present_if_changed();
    web_sleep(until ? std::max(0.0, ms_at(*until) - emscripten_get_now()) : -1.0);
    last_yield_ms_ = emscripten_get_now();
  }
}

void WebMachine::present_if_changed() {
  const Picture* p = picture();
  if (!display_open_ || !p) return;
  if (!must_present_ && p->revision == presented_revision_) return;
  std::uint8_t* out = rgba_.data();
  for (const std::uint8_t index : p->pixels) {
    const Rgb c = p->colours[index & 15u];
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
    *out++ = 0xFF;
  }
  web_present(rgba_.data(), static_cast<int>(rgba_.size()));
  tell(transcript_.update(*p, !waits_.empty() && is_key_wait(waits_.back())));
  presented_revision_ = p->revision;
  must_present_ = false;
}

void WebMachine::console_write(std::uint8_t c) {
  if (c == '\r') return;
  if (c != '\n') {
    const char byte = static_cast<char>(c);
    console_line_ += utf8_from_cp437(std::string_view(&byte, 1));
    return;
  }
  web_console(console_line_.data(), static_cast<int>(console_line_.size()));
  console_line_.clear();
}

}  // namespace

std::unique_ptr<Machine> make_web_machine(const WebOptions& options) {
  return std::make_unique<WebMachine>(options);
}

}  // namespace dim
