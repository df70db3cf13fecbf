// The terminal form's screen on a Windows console, drawn in the console's own cells: the bytes
// a terminal would be sent (cursor moves, colours, clears, the cursor's shape and visibility,
// the alternate screen, UTF-8 text) turned into the console's functions. Wine's console on a
// Unix terminal passes virtual-terminal output through uninterpreted and counts each byte of a
// sequence as a column, breaking the line in the middle of one; the cells are drawn right by
// every console, Windows' own and Wine's.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>
#include <utility>

namespace dim::os {

// The screen form takes the console on `out`: what is written there is drawn from now on.
// Nothing happens where `out` is no console.
void attach_console_screen(HANDLE out) noexcept;
// Whether the console's output is drawn (between attach and detach).
bool console_screen_attached() noexcept;
// Draws `bytes` on the console; no allocation, no lock (the crash filter gives the console back
// through it).
void draw_on_console_screen(std::string_view bytes) noexcept;
// Output is written as text again; the console's own screen is active, its cursor as it was.
void detach_console_screen() noexcept;
// The window of the screen drawn on: columns and rows.
std::optional<std::pair<int, int>> console_screen_size() noexcept;

}  // namespace dim::os
