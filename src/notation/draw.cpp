// Drawing strings: pen moves with scaling and rotation, lines clipped to the viewport, colour,
// flood fill and texts run through X.
#include "notation/draw.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "machine/errors.h"

namespace dim {
namespace {

// The graphics viewport is the whole screen.
constexpr int kLeft = 0, kRight = kScreenWidth - 1, kTop = 0, kBottom = kScreenHeight - 1;

constexpr float kAspect = 107.0f / 256.0f;  // pixel width over pixel height on a 4:3 display
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr std::uint8_t kFractionStart = 128;  // half a pixel: a lone rotated move rounds
// Nesting of texts through X. Each level must find a reserve of 100 bytes free on the stack;
// a fixed depth stands for that reserve, so a text that runs itself stops here instead of
// overflowing the real stack.
constexpr int kMaxNesting = 32;

[[noreturn]] void fail(ErrorCode code = err::kIllegalFunctionCall) { throw RuntimeError(code); }

// The low 8 bits of a number as a colour; a value above 15 gives 15.
std::uint8_t colour_of(std::int16_t n) {
  const unsigned low = static_cast<std::uint16_t>(n) & 0xFFu;
  return static_cast<std::uint8_t>(low > 15 ? 15 : low);
}

std::int16_t wrap16(long v) { return static_cast<std::int16_t>(v); }

// ---- Lines --------------------------------------------------------------------------------------

// Outcodes: the sides of the viewport that a point lies beyond.
enum : unsigned { kOutLeft = 1, kOutRight = 2, kOutTop = 4, kOutBottom = 8 };

// Clipping works in 64 bits: ends far outside the screen and their products cannot overflow.
struct End {
  std::int64_t x, y;
};

unsigned outcode(End e) {
  unsigned code = 0;
  if (e.x < kLeft) code |= kOutLeft;
  else if (e.x > kRight) code |= kOutRight;
  if (e.y < kTop) code |= kOutTop;
  else if (e.y > kBottom) code |= kOutBottom;
  return code;
}

// num / den to the nearest integer, halves away from zero. den is never 0.
std::int64_t divide_rounded(std::int64_t num, std::int64_t den) {
  const bool negative = (num < 0) != (den < 0);
  const std::uint64_t n = static_cast<std::uint64_t>(num < 0 ? -num : num);
  const std::uint64_t d = static_cast<std::uint64_t>(den < 0 ? -den : den);
  const auto q = static_cast<std::int64_t>((2 * n + d) / (2 * d));
  return negative ? -q : q;
}

// Moves an outside end onto the boundary of the first side (left, right, top, bottom) that it
// lies beyond. The offset is measured from the end that moves. The other end never lies beyond
// the same side (that case draws nothing), so the divisor is never 0.
void move_to_boundary(End& m, End o, unsigned code) {
  if (code & (kOutLeft | kOutRight)) {
    const std::int64_t b = (code & kOutLeft) ? kLeft : kRight;
    m.y += divide_rounded((b - m.x) * (o.y - m.y), o.x - m.x);
    m.x = b;
  } else {
    const std::int64_t b = (code & kOutTop) ? kTop : kBottom;
    m.x += divide_rounded((b - m.y) * (o.x - m.x), o.y - m.y);
    m.y = b;
  }
}

// Cohen-Sutherland with `first` clipped before `second`; false when nothing is left to draw.
bool clip(End& first, End& second) {
  for (End* e : {&first, &second}) {
    End& other = (e == &first) ? second : first;
    // Every move lands the end on a boundary between its old place and the other end, so an
    // end needs at most one move per side; the bound only guards against a loop.
    for (int moves = 0;; ++moves) {
      const unsigned ce = outcode(*e), co = outcode(other);
      if (ce & co) return false;
      if (ce == 0) break;
      if (moves == 4) return false;
      move_to_boundary(*e, other, ce);
    }
  }
  return true;
}

// Sets the pixels of a line whose ends both lie inside the viewport. Traced from the end with the
// smaller x; the minor axis advances floor(k * minor / major + 3/4) after k major steps.
void trace_line(Picture& pic, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int sy = y2 < y1 ? -1 : 1;
  const int ex = x2 - x1, ey = std::abs(y2 - y1);
  if (ex == 0) {
    for (int y = y1;; y += sy) {
      pic.at(x1, y) = colour;
      if (y == y2) break;
    }
    return;
  }
  const bool x_major = ex > ey;
  const int major = x_major ? ex : ey, minor = x_major ? ey : ex;
  // acc / (4 * major) is the fraction of a minor step, which starts at 3/4.
  int acc = 3 * major;
  int x = x1, y = y1;
  for (int k = 0; k <= major; ++k) {
    pic.at(x, y) = colour;
    acc += 4 * minor;
    const bool minor_step = acc >= 4 * major;
    if (minor_step) acc -= 4 * major;
    if (x_major) {
      ++x;
      if (minor_step) y += sy;
    } else {
      y += sy;
      if (minor_step) ++x;
    }
  }
}

void draw_line(Picture& pic, std::int16_t pen_x, std::int16_t pen_y, std::int16_t to_x,
               std::int16_t to_y, std::uint8_t colour) {
  End target{to_x, to_y}, pen{pen_x, pen_y};
  if (!clip(target, pen)) return;
  trace_line(pic, static_cast<int>(target.x), static_cast<int>(target.y), static_cast<int>(pen.x),
             static_cast<int>(pen.y), colour);
}

// ---- Flood fill ---------------------------------------------------------------------------------

struct Span {
  std::int16_t y, left, right;
};

// Every span that is queued fills at least one pixel that no span filled before, so no more than
// one span a pixel can ever be queued, let alone wait at once.
constexpr std::size_t kMaxSpans = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// Fills the 4-connected area of pixels not of the border colour around (x, y). Pixels are
// marked as they are filled, so the fill also passes over pixels that already show its colour
// and ends whatever the picture.
void flood_fill(Picture& pic, int x, int y, std::uint8_t colour, std::uint8_t border) {
  if (x < kLeft || x > kRight || y < kTop || y > kBottom) return;
  if (pic.at(x, y) == border) return;

  // Working memory of the fill: the ring of spans and a mark for every pixel filled.
  std::unique_ptr<Span[]> ring(new (std::nothrow) Span[kMaxSpans]);
  std::unique_ptr<std::uint8_t[]> filled(
      new (std::nothrow) std::uint8_t[static_cast<std::size_t>(kScreenWidth) * kScreenHeight]());
  if (!ring || !filled) fail(err::kOutOfMemory);

  std::size_t head = 0, count = 0;
  const auto index = [](int px, int py) {
    return static_cast<std::size_t>(py) * kScreenWidth + static_cast<std::size_t>(px);
  };
  const auto open = [&](int px, int py) {
    return !filled[index(px, py)] && pic.at(px, py) != border;
  };
  // Fills the run of open pixels through (px, py) and queues it.
  const auto take_run = [&](int px, int py) {
    int left = px, right = px;
    while (left > kLeft && open(left - 1, py)) --left;
    while (right < kRight && open(right + 1, py)) ++right;
    for (int i = left; i <= right; ++i) {
      filled[index(i, py)] = 1;
      pic.at(i, py) = colour;
    }
    if (count == kMaxSpans) fail(err::kOutOfMemory);  // cannot happen; see kMaxSpans
    std::size_t tail = head + count;
    if (tail >= kMaxSpans) tail -= kMaxSpans;
    ring[tail] = {static_cast<std::int16_t>(py), static_cast<std::int16_t>(left),
                  static_cast<std::int16_t>(right)};
    ++count;
    return right;
  };

  take_run(x, y);
  while (count > 0) {
    const Span s = ring[head];
    if (++head == kMaxSpans) head = 0;
    --count;
    for (const int ny : {s.y - 1, s.y + 1}) {
      if (ny < kTop || ny > kBottom) continue;
      for (int i = s.left; i <= s.right; ++i) {
        if (open(i, ny)) i = take_run(i, ny) + 1;  // the pixel after a run is closed
      }
    }
  }
}

// ---- Commands -----------------------------------------------------------------------------------

class Drawing;
using Operation = void (*)(Drawing&, CommandCursor&, CommandNumber);

class Drawing {
 public:
  Drawing(Screen& screen, const VariableTable& vars) : screen_(screen), vars_(vars) {}

  void run(std::string_view text);

  // A move by (dx, dy), scaled and rotated.
  void move_by(long dx, long dy);
  // M to a point: no scaling, no rotation.
  void move_to(std::int16_t x, std::int16_t y) {
    finish_move(x, y, kFractionStart, kFractionStart);
  }

  void set_angle(float degrees);
  void fill(std::uint8_t colour, std::uint8_t border);
  void run_nested(CommandCursor& cur);

  DrawState& draw() { return screen_.state.draw; }
  ScreenState& state() { return screen_.state; }
  const VariableTable& vars() const { return vars_; }

 private:
  void finish_move(std::int16_t x, std::int16_t y, std::uint8_t frac_x, std::uint8_t frac_y);

  Screen& screen_;
  const VariableTable& vars_;
  int depth_ = 0;
};

// The 256-fold rotated offset v: its floor is the offset, its low 8 bits a fraction carried in
// `frac`, which rounds the offset up when the carried fractions pass a whole pixel.
long rotated_offset(float v, std::uint8_t& frac) {
  const long scaled = std::lrint(v * 256.0f);  // to nearest, ties to even
  long offset = scaled >> 8;                   // floor
  unsigned sum = frac + static_cast<unsigned>(scaled & 0xFF);
  if (sum >= 256) {
    ++offset;
    sum -= 256;
  }
  frac = static_cast<std::uint8_t>(sum);
  return offset;
}

void Drawing::move_by(long dx, long dy) {
  DrawState& d = draw();
  std::int16_t x = wrap16(dx), y = wrap16(dy);
  if (d.scale != 0) {
    x = wrap16(wrap16(static_cast<long>(x) * d.scale) / 4);
    y = wrap16(wrap16(static_cast<long>(y) * d.scale) / 4);
  }
  std::uint8_t frac_x = d.frac_x, frac_y = d.frac_y;
  if (d.rotated) {
    const float v = static_cast<float>(x) * d.c + static_cast<float>(y) * d.p;
    const float w = static_cast<float>(y) * d.c + static_cast<float>(x) * d.q;
    x = wrap16(rotated_offset(v, frac_x));
    y = wrap16(rotated_offset(w, frac_y));
  }
  const ScreenState& s = state();
  finish_move(wrap16(s.pen_x + x), wrap16(s.pen_y + y), frac_x, frac_y);
}

void Drawing::finish_move(std::int16_t x, std::int16_t y, std::uint8_t frac_x,
                          std::uint8_t frac_y) {
  ScreenState& s = state();
  DrawState& d = s.draw;
  if (!d.blind_next) draw_line(s.picture, s.pen_x, s.pen_y, x, y, s.draw_color);
  if (!d.keep_pen_next) {
    s.pen_x = x;
    s.pen_y = y;
    d.frac_x = frac_x;
    d.frac_y = frac_y;
  }
  d.blind_next = false;
  d.keep_pen_next = false;
}

void Drawing::set_angle(float degrees) {
  DrawState& d = draw();
  const float t = degrees * kRadiansPerDegree;
  const float sine = std::sin(t);
  d.c = std::cos(t);
  d.p = sine / kAspect;
  d.q = -(sine * kAspect);
  d.rotated = true;
}

void Drawing::fill(std::uint8_t colour, std::uint8_t border) {
  ScreenState& s = state();
  s.draw_color = colour;
  flood_fill(s.picture, s.pen_x, s.pen_y, colour, border);
}

void Drawing::run_nested(CommandCursor& cur) {
  if (depth_ >= kMaxNesting) fail(err::kOutOfStackSpace);
  const Cp437Text& text = text_value(read_variable_reference(cur, vars_));
  ++depth_;
  run(text);
  --depth_;
}

// A number that M, TA and P read themselves: the end of the text fails, anything that is not a
// number gives 0.
std::int16_t read_direct_number(CommandCursor& cur, const VariableTable& vars) {
  const auto c = cur.next();
  if (!c) fail();
  return read_signed_number(cur, vars, *c);
}

void expect_comma(CommandCursor& cur) {
  const auto c = cur.next();
  if (!c || *c != ',') fail();
}

std::int16_t required(CommandNumber n) {
  if (!n.present) fail();
  return n.value;
}

// The eight moves: the count n times the direction.
template <int X, int Y>
void step(Drawing& d, CommandCursor&, CommandNumber n) {
  d.move_by(static_cast<long>(X) * n.value, static_cast<long>(Y) * n.value);
}

void move_command(Drawing& d, CommandCursor& cur, CommandNumber) {
  const auto first = cur.next();
  if (!first) fail();
  const bool relative = *first == '+' || *first == '-';
  const std::int16_t x = read_signed_number(cur, d.vars(), *first);
  expect_comma(cur);
  const std::int16_t y = read_direct_number(cur, d.vars());
  if (relative) d.move_by(x, y);
  else d.move_to(x, y);
}

void blind(Drawing& d, CommandCursor&, CommandNumber) { d.draw().blind_next = true; }
void keep_pen(Drawing& d, CommandCursor&, CommandNumber) { d.draw().keep_pen_next = true; }

void set_colour(Drawing& d, CommandCursor&, CommandNumber n) {
  d.state().draw_color = colour_of(required(n));
}

void set_scale(Drawing& d, CommandCursor&, CommandNumber n) {
  const std::int16_t v = required(n);
  if (v < 1 || v > 255) fail();
  d.draw().scale = static_cast<std::uint8_t>(v);
}

void set_angle_quarters(Drawing& d, CommandCursor&, CommandNumber n) {
  const unsigned quarter = static_cast<std::uint16_t>(required(n)) & 0xFFu;
  if (quarter > 3) fail();
  d.set_angle(static_cast<float>(90 * quarter));
}

void turn_angle(Drawing& d, CommandCursor& cur, CommandNumber) {
  const auto a = cur.next();
  if (!a || *a != 'A') fail();
  const std::int16_t v = read_direct_number(cur, d.vars());
  if (v < -360 || v > 360) fail();
  d.set_angle(static_cast<float>(v < 0 ? v + 360 : v));
}

void paint(Drawing& d, CommandCursor& cur, CommandNumber) {
  const std::int16_t f = read_direct_number(cur, d.vars());
  expect_comma(cur);
  const std::int16_t b = read_direct_number(cur, d.vars());
  d.fill(colour_of(f), colour_of(b));
}

void substring(Drawing& d, CommandCursor& cur, CommandNumber) { d.run_nested(cur); }

// character, takes a number, operation
// clang-format off
constexpr CommandRow<Operation> kCommands[] = {
    {'U', true, step<0, -1>},
    {'D', true, step<0, 1>},
    {'L', true, step<-1, 0>},
    {'R', true, step<1, 0>},
    {'E', true, step<1, -1>},
    {'F', true, step<1, 1>},
    {'G', true, step<-1, 1>},
    {'H', true, step<-1, -1>},
    {'M', false, move_command},  // reads its own coordinates
    {'B', false, blind},
    {'N', false, keep_pen},
    {'C', true, set_colour},
    {'S', true, set_scale},
    {'A', true, set_angle_quarters},
    {'T', false, turn_angle},  // TA and its number
    {'P', false, paint},       // reads its own two numbers
    {'X', false, substring},
};
// clang-format on

void Drawing::run(std::string_view text) {
  CommandCursor cur(text);
  while (const auto c = cur.next()) {
    const CommandRow<Operation>& row = find_command<Operation>(kCommands, *c);
    const CommandNumber n = row.takes_number ? read_command_number(cur, vars_) : CommandNumber{};
    row.operation(*this, cur, n);
  }
}

}  // namespace

void draw_path(Screen& screen, const VariableTable& vars, std::string_view cp437) {
  if (screen.state.mode != kGraphicsMode) fail();
  // Pending B and N never outlive a call; the machine redraws once, also after a failure.
  struct EndOfCall {
    Screen& screen;
    explicit EndOfCall(Screen& s) : screen(s) { clear_pending(); }
    ~EndOfCall() {
      clear_pending();
      screen.changed();
    }
    void clear_pending() {
      screen.state.draw.blind_next = false;
      screen.state.draw.keep_pen_next = false;
    }
  } end_of_call(screen);
  Drawing(screen, vars).run(cp437);
}

}  // namespace dim
