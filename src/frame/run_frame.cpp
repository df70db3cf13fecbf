#include "frame/run_frame.h"

#include <cstdio>

#include "machine/messages.h"

namespace dim {

namespace {

// The pause key: Pause on its own, or Ctrl+Num Lock (which is what the Pause key sends on a PC).
bool is_pause_key(const KeyStroke& k) {
  return (k.key == Key::Pause && !k.mods.ctrl) || (k.key == Key::NumLock && k.mods.ctrl);
}

// Ctrl+Break: Ctrl with Break (Ctrl+Pause) or with Scroll Lock.
bool is_break_key(const KeyStroke& k) {
  return k.mods.ctrl && (k.key == Key::Break || k.key == Key::ScrollLock || k.key == Key::Pause);
}

// The steps of the fixed delay before the last key wait: not timed by the clock.
constexpr unsigned kBusyDelaySteps = 200 * 1000;

}  // namespace

std::string step_address(std::size_t position) {
  // The code segment of the program and an offset that grows with the step's position.
  constexpr unsigned kCodeSegment = 0x1A2F;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", kCodeSegment,
                static_cast<unsigned>(0x0010 + 4 * position) & 0xFFFFu);
  return buf;
}

std::string error_report(ErrorCode code, std::size_t position, const std::vector<Label>& labels) {
  std::string out(message_text(code));
  if (code >= err::kFirstStartupFailure) return out;
  if (code < err::kNoLineNumber) {
    out += message_text(err::kIn);
    out += message_text(err::kLine);
    const Label* found = nullptr;
    for (const Label& l : labels) {
      if (l.position > position) continue;
      if (!found || l.position > found->position ||
          (l.position == found->position && l.number > found->number))
        found = &l;
    }
    if (found) {
      out += std::to_string(found->number);
      out += message_text(err::kOf);
    } else {
      out += message_text(err::kNoLineNumber);
    }
  }
  out += message_text(err::kModule);
  out += kModuleName;
  out += message_text(err::kAtAddress);
  out += step_address(position);
  return out;
}

RunFrame::RunFrame(Machine& machine, Screen& screen, Player& player)
    : machine_(machine), screen_(screen), player_(player) {}

void RunFrame::start() {
  player_.stop_player();
  machine_.set_keyboard_hook([this](const KeyStroke& k) { return keyboard_hook(k); });
}

bool RunFrame::keyboard_hook(const KeyStroke& k) {
  if (k.key == Key::PrintScreen) {
    if (k.down && k.mods.ctrl) {
      pending_printer_ = true;
      printer_key_down_ = true;
      return true;  // the key goes on as well
    }
    // The printer key coming up again is part of that one key press: it does not end a pause.
    if (!k.down && printer_key_down_) {
      printer_key_down_ = false;
      return true;
    }
  }
  if (hook_paused_) {
    // While paused every key, going down or up, counts as going down.
    if (is_pause_key(k)) return false;
    if (is_break_key(k)) {
      pending_pause_ = true;  // ends the pause rather than breaking
      return false;
    }
    switch (k.key) {
      case Key::Ins:
      case Key::CapsLock:
      case Key::NumLock:
      case Key::ScrollLock:
      case Key::Alt: return false;
      case Key::Ctrl:
      case Key::Shift: return true;
      default: pending_pause_ = true; return false;
    }
  }
  if (!k.down) return true;
  if (is_pause_key(k)) {
    if (!k.mods.alt) pending_pause_ = true;
    return false;
  }
  if (is_break_key(k)) {
    if (!k.mods.alt) pending_break_ = true;
    return false;
  }
  return true;
}

bool RunFrame::take_pending_key() {
  if (pending_printer_) {
    pending_printer_ = false;
    printer_copy_ = !printer_copy_;
    return true;
  }
  if (pending_pause_) {
    pending_pause_ = false;
    hook_paused_ = !hook_paused_;
    paused_ = !paused_;
    return true;
  }
  if (pending_break_) {
    pending_break_ = false;
    break_requested_ = true;
    paused_ = false;
    hook_paused_ = false;
  }
  return false;
}

void RunFrame::take_pending_keys() {
  while (take_pending_key()) {}
}

void RunFrame::wait_while_paused() {
  Waiting waiting(machine_, WaitFor::Paused);
  for (;;) {
    take_pending_keys();  // a key may have come as the wait began
    if (break_requested_ || !paused_) return;
    waiting.sleep();
  }
}

void RunFrame::poll_events() {
  machine_.poll();
  take_pending_keys();
  if (paused_ && !break_requested_) wait_while_paused();
  if (break_requested_) {
    break_requested_ = false;
    break_ending();
  }
}

void RunFrame::break_ending() {
  machine_.flush_keys();
  screen_.console_text(message_text(err::kBreak));
  throw ProgramEnd{err::kBreak};
}

void RunFrame::print(std::string_view cp437_bytes) {
  if (const std::uint16_t e = machine_.printer_write(cp437_bytes)) throw RuntimeError(e);
}

void RunFrame::report_error(ErrorCode code, std::size_t position) {
  console_line_end();
  screen_.console_text(error_report(code, position, labels_));
  console_line_end();
  throw ProgramEnd{code};
}

void RunFrame::end_program() { throw ProgramEnd{0}; }

int RunFrame::end_sequence(ErrorCode code) {
  machine_.trace_end(code);
  const int status = (code == 0 || code == err::kBreak) ? 0 : 1;
  if (code >= err::kFirstStartupFailure) {
    machine_.set_keyboard_hook(nullptr);
    return status;
  }
  player_.stop_player();
  if (code != 0 && machine_.can_read_key()) {
    try {
      console_line_end();
      screen_.console_text(message_text(err::kHitAnyKey));
      volatile unsigned idle_step = 0;
      for (unsigned i = 0; i < kBusyDelaySteps; ++i) idle_step = i;
      (void)idle_step;
      machine_.poll();
      machine_.flush_keys();
      {
        Waiting waiting(machine_, WaitFor::Key);
        while (!machine_.key_waiting()) waiting.sleep();
      }
      (void)machine_.read_key();
      console_line_end();
    } catch (const ProgramEnd&) {
      // The window was closed while waiting: the end goes on.
    }
  }
  if (screen_.state.mode == kGraphicsMode) {
    // The machine takes its last picture as the display closes: the label line is still on it.
    machine_.close_display();
    if (screen_.state.key_label_line) screen_.switch_key_label_line();
  }
  machine_.set_keyboard_hook(nullptr);
  return status;
}

}  // namespace dim
