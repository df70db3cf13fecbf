/*
 * Replays a terminal's byte stream on a Windows console by filling cells, setting attributes and
 * moving the cursor. draw() cuts the bytes up with take_one(), which passes text to
 * put_character() and sequences to obey(); neighbouring characters gather in a run that
 * flush_run() writes in one go. Everything works on the one g_screen, where positions count from
 * the window's top left and become buffer coordinates only at the console call. Bytes are ignored
 * until attach_console_screen() has filled that state, and detach_console_screen() puts the
 * console's screen and cursor back.
 */
#include "os/console_screen_windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace dim::os {

namespace {

constexpr WORD kDefaultColours = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// `console` belongs to the caller and is not closed here; `own` is created and closed here.
struct ConsoleScreen {
  std::atomic<bool> attached{false};
  HANDLE console = nullptr;  // the console's own screen buffer, where the shell's text is
  HANDLE own = nullptr;      // the alternate screen, while it is shown
  CONSOLE_CURSOR_INFO console_cursor{};
  bool cursor_visible = true;
  DWORD cursor_size = 25;
  // May lie outside the window: the drawing code clips, and draw() clamps only the visible cursor.
  SHORT row = 0, col = 0;  // from the window's top left
  WORD colours = kDefaultColours;
  // A sequence or a character cut off at the end of a write.
  std::array<char, 32> held{};
  std::size_t held_length = 0;
  // Characters waiting to be written at (run_row, run_col).
  std::array<wchar_t, 160> run{};
  // A run shares one row and one colour, since obey() flushes before it changes either.
  std::size_t run_length = 0;
  SHORT run_row = 0, run_col = 0;
};
ConsoleScreen g_screen;

HANDLE drawn_on() { return g_screen.own ? g_screen.own : g_screen.console; }

// The window's top left and size in the buffer drawn on.
bool window_of(HANDLE screen, COORD& origin, COORD& size) {
  // Asked again for each use, so a resized or scrolled window is followed. The window's edges are
  // inclusive: Left 0 and Right 79 make 80 columns.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  origin = {info.srWindow.Left, info.srWindow.Top};
  size = {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
          static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  return size.X > 0 && size.Y > 0;
}

void flush_run() {
  ConsoleScreen& s = g_screen;
  if (s.run_length == 0) return;
  COORD origin{}, size{};
  const HANDLE screen = drawn_on();
  if (window_of(screen, origin, size) && s.run_row < size.Y && s.run_col < size.X) {
    // Cut at the window's right edge: the console would go on in the next row.
    const DWORD length = static_cast<DWORD>(
        std::min<std::size_t>(s.run_length, static_cast<std::size_t>(size.X - s.run_col)));
    const COORD at{static_cast<SHORT>(origin.X + s.run_col),
                   static_cast<SHORT>(origin.Y + s.run_row)};
    DWORD done = 0;
    WriteConsoleOutputCharacterW(screen, s.run.data(), length, at, &done);
    // Writing characters leaves the cells' old colours, so the attributes need a call of their
    // own.
    FillConsoleOutputAttribute(screen, s.colours, length, at, &done);
  }
  // Emptied even when nothing could be drawn, or the stale run would block the next one.
  s.run_length = 0;
}

void put_character(char32_t c) {
  ConsoleScreen& s = g_screen;
  // A run of 5 characters from column 10 goes on only at column 15 of the same row; anything else,
  // or a full buffer, starts a new one.
  if (s.run_length == s.run.size() ||
      (s.run_length > 0 && (s.run_row != s.row || s.run_col + SHORT(s.run_length) != s.col)))
    flush_run();
  if (s.run_length == 0) {
    s.run_row = s.row;
    s.run_col = s.col;
  }
  // Every character the screen form writes is in the Basic Multilingual Plane.
  s.run[s.run_length++] = c <= 0xFFFF ? static_cast<wchar_t>(c) : L'?';
  ++s.col;
}

// The fill runs on into the buffer's next row, so callers pass no more cells than the window's row
// has left. Cleared cells take the current colours.
void erase(SHORT from_row, SHORT from_col, DWORD cells) {
  COORD origin{}, size{};
  const HANDLE screen = drawn_on();
  if (!window_of(screen, origin, size)) return;
  const COORD at{static_cast<SHORT>(origin.X + from_col), static_cast<SHORT>(origin.Y + from_row)};
  DWORD done = 0;
  FillConsoleOutputCharacterW(screen, L' ', cells, at, &done);
  FillConsoleOutputAttribute(screen, g_screen.colours, cells, at, &done);
}

void show_cursor() {
  CONSOLE_CURSOR_INFO info{g_screen.cursor_size, g_screen.cursor_visible ? TRUE : FALSE};
  SetConsoleCursorInfo(drawn_on(), &info);
}

// The alternate screen: a screen buffer of the program's own, the size of the window, shown
// instead of the console's, whose text comes back as it was.
void show_own_screen() {
  ConsoleScreen& s = g_screen;
  if (s.own) return;
  COORD origin{}, size{};
  if (!window_of(s.console, origin, size)) return;
  HANDLE own =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own == INVALID_HANDLE_VALUE) return;
  SetConsoleScreenBufferSize(own, size);
  SetConsoleMode(own, ENABLE_PROCESSED_OUTPUT);  // no wrap at the margin, no scrolling
  // Recorded in `own` only once it is active, so drawn_on() does not return a buffer that failed
  // to show. show_cursor() comes after that because it goes through drawn_on().
  if (!SetConsoleActiveScreenBuffer(own)) {
    CloseHandle(own);
    return;
  }
  s.own = own;
  show_cursor();
}

void show_console_screen() {
  ConsoleScreen& s = g_screen;
  if (!s.own) return;
  // The console's buffer is made active before the other is closed, and clearing `own` sends later
  // drawing back to it.
  SetConsoleActiveScreenBuffer(s.console);
  CloseHandle(s.own);
  s.own = nullptr;
}

// ESC [ ... final: the sequences of the terminal form.
void obey(bool private_mode, const int* params, std::size_t count, char intermediate, char final) {
  ConsoleScreen& s = g_screen;
  const int first = count > 0 ? params[0] : 0;
  // The waiting characters belong to the old position, colours and buffer, so they go out before
  // the sequence changes one of these.
  flush_run();
  if (intermediate == ' ' && final == 'q') {  // the cursor's shape
    s.cursor_size = first == 2 ? 100 : first == 4 ? 25 : s.console_cursor.dwSize;
    show_cursor();
    return;
  }
  if (intermediate != 0) return;
  if (private_mode) {
    if (final != 'h' && final != 'l') return;
    const bool on = final == 'h';
    if (first == 25) {
      s.cursor_visible = on;
      show_cursor();
    } else if (first == 1049) {
      if (on) show_own_screen();
      else show_console_screen();
    }
    return;  // ?7: nothing wraps at the margin here
  }
  COORD origin{}, size{};
  switch (final) {
    case 'H':
      // Parameters count from 1, and a missing one or 0 means 1: "5;10" gives row 4, column 9.
      s.row = static_cast<SHORT>(std::max(1, first) - 1);
      s.col = static_cast<SHORT>(std::max(1, count > 1 ? params[1] : 1) - 1);
      return;
    case 'J':
      // Cleared row by row, since the buffer can be wider than the window and one long fill would
      // spill into cells beside it.
      if (first == 2 && window_of(drawn_on(), origin, size))
        for (SHORT r = 0; r < size.Y; ++r) erase(r, 0, static_cast<DWORD>(size.X));
      return;
    case 'K':
      // A cursor past the right edge has nothing to clear, and the subtraction would turn into a
      // huge unsigned count.
      if (window_of(drawn_on(), origin, size) && s.col < size.X)
        erase(s.row, s.col, static_cast<DWORD>(size.X - s.col));
      return;
    case 'm':
      // An empty list still runs once, as 0, which resets the colours.
      for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
        const int p = count > 0 ? params[i] : 0;
        const auto ink = [](int ansi) {  // red 1, green 2, blue 4 in the terminal's order
          return static_cast<WORD>((ansi & 1 ? FOREGROUND_RED : 0) |
                                   (ansi & 2 ? FOREGROUND_GREEN : 0) |
                                   (ansi & 4 ? FOREGROUND_BLUE : 0));
        };
        // Taken anew for each parameter, so that it sees what the earlier ones did. The low four
        // bits are the ink, the next four the background: from 0x07, "41;97" gives 0x47, then
        // 0x4F.
        const WORD background = s.colours & 0xF0;
        if (p == 0) s.colours = kDefaultColours;
        else if (p >= 30 && p <= 37) s.colours = background | ink(p - 30);
        else if (p >= 90 && p <= 97) s.colours = background | ink(p - 90) | FOREGROUND_INTENSITY;
        else if (p == 39) s.colours = background | kDefaultColours;
        else if (p == 40 || p == 49) s.colours &= 0x0F;
        else if (p >= 41 && p <= 47) s.colours = (s.colours & 0x0F) | (ink(p - 40) << 4);
      }
      return;
    default: return;
  }
}

// The length of the sequence or character at the start of `s`, 0 when it is cut off.
std::size_t take_one(std::string_view s) {
  // A complete item takes effect here, before the return. A result of 0 means nothing was done, so
  // the same bytes can be passed again with more behind them. `s` must not be empty.
  ConsoleScreen& g = g_screen;
  const auto b = static_cast<std::uint8_t>(s[0]);
  if (b == 0x1B) {
    if (s.size() < 2) return 0;
    if (s[1] != '[') return 2;  // no other sequence is sent
    std::size_t i = 2;
    const bool private_mode = i < s.size() && s[i] == '?';
    if (private_mode) ++i;
    std::array<int, 8> params{};
    std::size_t count = 0;
    bool in_param = false;
    char intermediate = 0;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c >= '0' && c <= '9') {
        if (!in_param && count < params.size()) params[count++] = 0;
        in_param = true;
        // The limit keeps the number from overflowing: it can reach 999999 at most.
        if (count > 0 && params[count - 1] < 100000)
          params[count - 1] = params[count - 1] * 10 + (c - '0');
      } else if (c == ';') {
        // A semicolon with no digits before it stands for a 0, so ";5" is read as 0 and 5.
        if (!in_param && count < params.size()) params[count++] = 0;
        in_param = false;
      } else if (c >= 0x20 && c <= 0x2F) {
        intermediate = c;
      } else {
        // A byte outside this range ends the sequence too, but it is swallowed without being
        // obeyed.
        if (c >= 0x40 && c <= 0x7E) obey(private_mode, params.data(), count, intermediate, c);
        return i + 1;
      }
    }
    // Returning 0 only below the size of `held` is what lets draw() copy the remainder there
    // unchecked.
    return s.size() < g.held.size() ? 0 : s.size();  // cut off, or too long to be one
  }
  if (b < 0x80) {
    switch (b) {
      case '\r': g.col = 0; break;
      // Moves down only; the column stays until a '\r', and nothing scrolls.
      case '\n': ++g.row; break;
      case '\a': {
        flush_run();
        DWORD done = 0;
        WriteConsoleW(drawn_on(), L"\a", 1, &done, nullptr);
        break;
      }
      default:
        if (b >= 0x20 && b != 0x7F) put_character(b);
        break;
    }
    return 1;
  }
  // A continuation byte with no lead byte has length 1 and is drawn as a question mark.
  const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (s.size() < length) return 0;
  // The mask keeps the lead byte's payload: for E2 82 AC it is 0x0F, leaving 2, and the two steps
  // below give 0x82 and then 0x20AC.
  char32_t c = length == 1 ? U'?' : b & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(s[i]);
    // The byte that does not fit is left out of the count, so it is read next as a start of its
    // own.
    if ((next & 0xC0) != 0x80) {
      put_character(U'?');
      return i;
    }
    c = (c << 6) | (next & 0x3F);
  }
  put_character(c);
  return length;
}

void draw(std::string_view bytes) {
  ConsoleScreen& s = g_screen;
  while (!bytes.empty()) {
    std::size_t used = 0;
    if (s.held_length > 0) {
      // The rest of what was cut off: joined in the held bytes.
      const std::size_t more = std::min(bytes.size(), s.held.size() - s.held_length);
      std::copy_n(bytes.data(), more, s.held.data() + s.held_length);
      const std::size_t had = s.held_length;
      s.held_length += more;
      const std::size_t n = take_one(std::string_view(s.held.data(), s.held_length));
      if (n == 0) {
        if (s.held_length < s.held.size()) return;  // all of `bytes` held
        s.held_length = 0;
        used = more;  // too long: dropped
      } else {
        // Only the new bytes that were used count; others copied along are read again from
        // `bytes`. With E2 82 held and "A" arriving, take_one() returns 2, so 0 are used and "A"
        // is drawn in the next round.
        used = n > had ? n - had : 0;
        s.held_length = 0;
      }
    } else {
      used = take_one(bytes);
      if (used == 0) {
        std::copy_n(bytes.data(), bytes.size(), s.held.data());
        s.held_length = bytes.size();
        break;
      }
    }
    bytes.remove_prefix(std::min(used, bytes.size()));
  }
  // No run outlives a call, and the cursor is placed once, after all cells. In a window of 80
  // columns a column of 80 shows the cursor at 79, while `col` stays 80.
  flush_run();
  COORD origin{}, size{};
  const HANDLE screen = drawn_on();
  if (window_of(screen, origin, size))
    SetConsoleCursorPosition(screen,
                             {static_cast<SHORT>(origin.X + std::min<SHORT>(s.col, size.X - 1)),
                              static_cast<SHORT>(origin.Y + std::min<SHORT>(s.row, size.Y - 1))});
}

}  // namespace

void attach_console_screen(HANDLE out) noexcept {
  ConsoleScreen& s = g_screen;
  if (s.attached) return;
  // This call fails on a handle that is no console, which leaves the state detached.
  if (!GetConsoleCursorInfo(out, &s.console_cursor)) return;
  s.console = out;
  s.cursor_size = s.console_cursor.dwSize;
  s.cursor_visible = s.console_cursor.bVisible != FALSE;
  s.row = s.col = 0;
  s.colours = kDefaultColours;
  s.held_length = s.run_length = 0;
  // Set last, so that whoever sees it true finds the fields above filled in.
  s.attached = true;
}

bool console_screen_attached() noexcept { return g_screen.attached; }

void draw_on_console_screen(std::string_view bytes) noexcept {
  if (g_screen.attached) draw(bytes);
}

void detach_console_screen() noexcept {
  ConsoleScreen& s = g_screen;
  // The exchange lets just one of several calls do the restoring.
  if (!s.attached.exchange(false)) return;
  flush_run();
  show_console_screen();
  SetConsoleCursorInfo(s.console, &s.console_cursor);
}

std::optional<std::pair<int, int>> console_screen_size() noexcept {
  COORD origin{}, size{};
  // Also answers before attaching, from standard output; nullopt when that is no console.
  const HANDLE screen = g_screen.attached ? drawn_on() : GetStdHandle(STD_OUTPUT_HANDLE);
  if (!window_of(screen, origin, size)) return std::nullopt;
  return std::pair<int, int>{size.X, size.Y};
}

}  // namespace dim::os
