// The run-time frame: start-up, the keyboard hook with the break, pause and printer keys,
// the event poll, error reports and the end sequence that every way out of the program passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "machine/errors.h"
#include "machine/frame_services.h"
#include "machine/machine.h"
#include "notation/music.h"

namespace dim {

// A label number of the game and the position of the first step of its scene.
struct Label {
  std::uint16_t number;
  std::size_t position;
};

inline constexpr std::string_view kModuleName = "BRUM100 ";

// The report of a run-time error, as one line without its line ends. `position` is the failing
// step; start-up failures (9800h and above) have no location part.
std::string error_report(ErrorCode code, std::size_t position, const std::vector<Label>& labels);
// The address of a step: two groups of four hex digits, the same in every run.
std::string step_address(std::size_t position);

class RunFrame : public FrameServices {
 public:
  RunFrame(Machine& machine, Screen& screen, Player& player);

  // Start-up: the player idle, the keyboard hook installed.
  void start();
  void set_labels(std::vector<Label> labels) { labels_ = std::move(labels); }

  // Runs at every key going down or up; true when the key goes on to the type-ahead buffer.
  bool keyboard_hook(const KeyStroke& k);

  void statement_hook() { poll_events(); }
  void poll_events() override;
  [[noreturn]] void break_ending() override;
  bool printer_copy() const override { return printer_copy_; }
  void print(std::string_view cp437_bytes) override;

  [[noreturn]] void report_error(ErrorCode code, std::size_t position);
  [[noreturn]] void end_program();
  // The end sequence; returns the exit status (0 normal end and break, 1 after an error).
  int end_sequence(ErrorCode code);

  bool paused() const { return paused_; }

 private:
  void console_line_end() { screen_.console_text("\r\n"); }
  // Acts on the first pending key of the printer, the pause and the break, in that order; false
  // when none was left to act on but a break, which ends the taking.
  bool take_pending_key();
  void take_pending_keys();
  // The paused wait: until a key ends the pause, or a break.
  void wait_while_paused();

  Machine& machine_;
  Screen& screen_;
  Player& player_;
  std::vector<Label> labels_;

  // Set by the keyboard hook, taken by poll_events.
  bool pending_break_ = false;
  bool pending_pause_ = false;
  bool pending_printer_ = false;
  bool hook_paused_ = false;
  bool printer_key_down_ = false;  // Ctrl+Print Screen went down and has not come up yet
  // Owned by poll_events.
  bool break_requested_ = false;
  bool paused_ = false;
  bool printer_copy_ = false;
};

}  // namespace dim
