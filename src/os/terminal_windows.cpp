// The console as a terminal: its key events read as the bytes a terminal sends (console_keys),
// the screen form's output drawn in its cells (console_screen); the modes, the screen and the
// cursor given back on every way out.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include "os/console_screen_windows.h"
#include "os/terminal.h"

namespace dim::os {

namespace {

// What the crash filter needs to give the console back, without a lock or an allocation.
struct Restore {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  std::atomic<bool> input{false};   // input_mode is to be put back
  std::atomic<bool> output{false};  // output_mode is to be put back
  std::atomic<bool> screen{false};  // `leave` is to be written
  std::array<char, 128> leave{};
  std::size_t leave_length = 0;
  // What takes the console again after it was lent.
  DWORD raw_input_mode = 0;
  DWORD raw_output_mode = 0;
  std::array<char, 128> enter{};
  std::size_t enter_length = 0;
  std::atomic<bool> lent_input{false}, lent_output{false}, lent_screen{false};
};
Restore g_restore;

}  // namespace

void give_terminal_back_now() noexcept {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (g_restore.screen.exchange(false)) {
    draw_on_console_screen(std::string_view(g_restore.leave.data(), g_restore.leave_length));
    detach_console_screen();
  }
  if (g_restore.output.exchange(false)) SetConsoleMode(out, g_restore.output_mode);
  if (g_restore.input.exchange(false)) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(in);  // keys typed ahead are not left for the shell
    SetConsoleMode(in, g_restore.input_mode);
  }
}

void lend_terminal_now() noexcept {
  g_restore.lent_screen = g_restore.screen.load();
  g_restore.lent_output = g_restore.output.load();
  g_restore.lent_input = g_restore.input.load();
  give_terminal_back_now();
}

void take_terminal_again_now() noexcept {
  if (g_restore.lent_input.exchange(false) &&
      SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_restore.raw_input_mode))
    g_restore.input = true;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (g_restore.lent_output.exchange(false) && SetConsoleMode(out, g_restore.raw_output_mode))
    g_restore.output = true;
  if (g_restore.lent_screen.exchange(false)) {
    attach_console_screen(out);
    draw_on_console_screen(std::string_view(g_restore.enter.data(), g_restore.enter_length));
    g_restore.screen = true;
  }
}

namespace {

// The longest control string kept: a longer one is not cut short, it is left out.
bool keep(const std::string& text, std::array<char, 128>& into, std::size_t& length) {
  if (text.empty() || text.size() > into.size()) return false;
  std::memcpy(into.data(), text.data(), text.size());
  length = text.size();
  return true;
}

}  // namespace

RawTerminal::RawTerminal(TerminalKeys keys, const std::string& screen_leave,
                         const std::string& screen_enter) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleMode(in, &g_restore.input_mode)) {
    // Ctrl+C stays the interrupt (processed input); the key events come with the keyboard's
    // keys and their characters, not as sequences, and a change of size is an event too.
    DWORD raw = g_restore.input_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                           ENABLE_VIRTUAL_TERMINAL_INPUT);
    raw |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    if (keys == TerminalKeys::All) {
      raw &= ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);  // a click is no selection
      raw |= ENABLE_EXTENDED_FLAGS;
    }
    if (SetConsoleMode(in, raw)) {
      g_restore.raw_input_mode = raw;
      g_restore.input = true;
    }
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (GetConsoleMode(out, &g_restore.output_mode)) {
    // The screen is drawn in the console's cells, not with sequences.
    const DWORD raw = (g_restore.output_mode | ENABLE_PROCESSED_OUTPUT) &
                      ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    if (SetConsoleMode(out, raw)) {
      g_restore.raw_output_mode = raw;
      g_restore.output = true;
    }
  }
  if (keep(screen_leave, g_restore.leave, g_restore.leave_length)) {
    attach_console_screen(out);
    g_restore.screen = true;
  }
  if (!keep(screen_enter, g_restore.enter, g_restore.enter_length)) g_restore.enter_length = 0;
}

RawTerminal::~RawTerminal() { release(); }

void RawTerminal::release() { give_terminal_back_now(); }

std::optional<std::pair<int, int>> terminal_size() { return console_screen_size(); }

}  // namespace dim::os
