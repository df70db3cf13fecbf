// The scripted machine: no window and no sound device, a virtual clock counted in player ticks,
// keys from the key script. The same options give the same run, bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/clocks.h"
#include "machine/machine.h"
#include "os/signals.h"
#include "os/wakeup.h"
#include "platform/machine_options.h"
#include "platform/recording/printer.h"
#include "platform/recording/recording.h"
#include "platform/scripts/script_keys.h"
#include "platform/speaker/speaker.h"

namespace dim {

class HeadlessMachine : public Machine {
 public:
  // Throws std::runtime_error when the trace, the screens directory or the WAV file cannot be
  // set up.
  explicit HeadlessMachine(const MachineOptions& options);
  ~HeadlessMachine() override;

  bool open_display() override;
  void close_display() override;
  void poll() override { stop_if_asked(); }

  void wait_begin(WaitFor what) override;
  void sleep(std::optional<std::uint64_t> pause_deadline) override;
  void wait_end() override;
  std::uint64_t pause_clock() const override { return now_ / kPlayerTicksPerPauseTick; }
  std::uint64_t player_clock() const override { return now_; }

  void start_player_clock() override { clock_running_ = true; }
  void stop_player_clock() override { clock_running_ = false; }
  void lock_player() override {}
  void unlock_player() override {}
  void sound(ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) override;
  void speaker_off() override;
  void bell() override;

  void console_write(std::uint8_t c) override;
  bool can_read_key() const override { return true; }
  std::uint16_t printer_write(std::string_view cp437_bytes) override {
    return printer_.write(cp437_bytes);
  }

  void trace_entry(std::string_view cp437_text, std::optional<float> value,
                   std::string_view rejection) override;
  void trace_end(std::uint16_t code) override;
  void finish() override;

 private:
  // SIGINT, SIGTERM and SIGHUP end the run at the next statement or wait, once.
  void stop_if_asked();
  const Picture& shown() const { return picture() ? *picture() : blank_; }
  // The start of a wait, and its start again when the key a key wait got did not end it.
  void begin(WaitFor what);
  bool deliver_due() { return script_.type_due(*this, now_); }
  void advance_to(std::uint64_t t);  // time passes; the speaker's samples go to the WAV file
  // Renders up to `count` samples; fewer when the run is asked to stop meanwhile.
  std::uint64_t render_samples(std::uint64_t count);

  // SIGINT, SIGTERM and SIGHUP alike ask the run to end; the wake-up ends a wait for more of a
  // streamed key script.
  os::Wakeup wakeup_;
  os::SignalCatcher stop_{wakeup_, {.interrupt_ends = true}};
  bool stop_thrown_ = false;
  Recording recording_;
  ScriptKeys script_;
  Printer printer_;
  bool finished_ = false;
  std::unique_ptr<Speaker> speaker_;  // only while the sound is recorded
  Picture blank_;

  std::uint64_t now_ = 0;  // player ticks since the start
  bool clock_running_ = false;
  bool display_open_ = false;
  std::vector<WaitFor> waits_;  // waits nest: a pause of the pause key inside an entry
};

std::unique_ptr<Machine> make_headless_machine(const MachineOptions& options);

}  // namespace dim
