// Draws the program's icon: the key of the victory, walked by the game's own drawing string on
// the screen of screen mode 8, set on the display's 4:3 shape, turned on its side and drawn in
// yellow on the screen's blue. Writes the hicolor PNGs and the scalable SVG, and the window's
// icon as a table for the desktop machine.
//
// Built without libpng (the web build, DIM_ICONS_RAW), it writes each picture as its RGBA bytes
// in dimmelborg.rgba beside where the PNG would be, for tools/web-page.py to pack.
//
// Usage: icongen OUT_DIR WINDOW_ICON_CPP
//   OUT_DIR/hicolor/NxN/apps/dimmelborg.png for N in 16 24 32 48 64 128 256
//   OUT_DIR/hicolor/scalable/apps/dimmelborg.svg
//   WINDOW_ICON_CPP: the window's sizes (16 to 128) as RGBA words (see platform/sdl/window_icon.h)
//
// Large sizes show the key's outline as drawn. Small sizes cannot show the bits of the key a
// pixel wide, so they draw the key filled, with a heavier line, and a round hole in the bow.
#ifndef DIM_ICONS_RAW
#include <png.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "game/scenes.h"
#include "notation/draw.h"
#include "notation/grammar.h"
#include "platform/headless/headless_machine.h"
#include "platform/machine_options.h"

namespace {

struct Point {
  double x, y;
};

struct Segment {
  Point a, b;
};

// A pixel of the 640x200 screen is 2.4 times taller than wide on a 4:3 display.
constexpr double kPixelHeight = (3.0 / 200.0) / (4.0 / 640.0);
constexpr double kTurn = -40.0 * 3.14159265358979323846 / 180.0;  // bow up and to the right

struct Colour {
  double r, g, b;
};
constexpr Colour kBlue{0x00, 0x00, 0xAA};    // colour 1 of the screen
constexpr Colour kYellow{0xFF, 0xFF, 0x55};  // colour 14

Point pen(const dim::Screen& screen) {
  return {static_cast<double>(screen.state.pen_x), static_cast<double>(screen.state.pen_y)};
}

// The key's lines as the drawing string draws them: each move of the string is drawn on its own
// and the pen read after it, so the corners are exactly where the drawing code puts them.
std::vector<Segment> key_lines() {
  dim::HeadlessMachine machine{dim::MachineOptions{}};
  dim::Screen screen(machine);
  screen.set_screen_mode(8);
  const dim::VariableTable vars;
  const std::string_view text = dim::key_picture();
  std::vector<Segment> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] >= '0' && text[j] <= '9')) ++j;
    const Point from = pen(screen);
    dim::draw_path(screen, vars, text.substr(i, j - i));
    const Point to = pen(screen);
    lines.push_back({{from.x, from.y * kPixelHeight}, {to.x, to.y * kPixelHeight}});
    i = j;
  }
  // Turned about the middle of the drawing.
  double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
  for (const Segment& s : lines)
    for (const Point& p : {s.a, s.b}) {
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
  const Point mid{(min_x + max_x) / 2, (min_y + max_y) / 2};
  const double c = std::cos(kTurn), s = std::sin(kTurn);
  for (Segment& seg : lines)
    for (Point* p : {&seg.a, &seg.b}) {
      const double x = p->x - mid.x, y = p->y - mid.y;
      *p = {x * c - y * s, x * s + y * c};
    }
  return lines;
}

// The key fitted into a box of `size` with `margin` on each side.
std::vector<Segment> fitted(const std::vector<Segment>& lines, double size, double margin) {
  double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
  for (const Segment& s : lines)
    for (const Point& p : {s.a, s.b}) {
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
  const double k = (size - 2 * margin) / std::max(max_x - min_x, max_y - min_y);
  const double ox = (size - (max_x - min_x) * k) / 2, oy = (size - (max_y - min_y) * k) / 2;
  std::vector<Segment> out = lines;
  for (Segment& s : out)
    for (Point* p : {&s.a, &s.b}) *p = {(p->x - min_x) * k + ox, (p->y - min_y) * k + oy};
  return out;
}

double distance(Point p, const Segment& s) {
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

// How one size is drawn.
struct Style {
  int size;
  double line;  // line width in pixels
  bool filled;  // the key filled, with a hole in the bow
};

// clang-format off
constexpr Style kStyles[] = {
    {16, 1.6, true},  {24, 2.0, true},   {32, 2.0, true},   {48, 2.2, false},
    {64, 2.8, false}, {128, 4.5, false}, {256, 8.0, false},
};
// clang-format on

double background_margin(int size) { return size <= 24 ? 0.0 : size / 32.0; }
double key_margin(int size) { return size <= 24 ? 1.5 : size / 10.0; }
double corner(int size) { return size / 6.0; }

bool in_rounded_square(Point p, double lo, double hi, double r) {
  if (p.x < lo || p.x > hi || p.y < lo || p.y > hi) return false;
  const double cx = std::clamp(p.x, lo + r, hi - r), cy = std::clamp(p.y, lo + r, hi - r);
  return std::hypot(p.x - cx, p.y - cy) <= r;
}

// The picture of one size, RGBA, drawn with `sub` x `sub` samples a pixel.
std::vector<std::uint8_t> render(const std::vector<Segment>& key_at_1, const Style& st) {
  const int n = st.size;
  const int sub = n <= 64 ? 8 : 4;
  const int g = n * sub;  // the sample grid
  const std::vector<Segment> key = fitted(key_at_1, n, key_margin(n));

  // Samples covered by the key: its lines, and for the filled style everything they enclose.
  std::vector<std::uint8_t> on(static_cast<std::size_t>(g) * static_cast<std::size_t>(g), 0);
  auto index = [g](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(g) + static_cast<std::size_t>(x);
  };
  auto at = [&](int x, int y) -> std::uint8_t& { return on[index(x, y)]; };
  // The first and the last sample at or beyond coordinate v, clamped to the grid.
  auto low = [&](double v) { return std::max(0, static_cast<int>(std::floor(v * sub))); };
  auto high = [&](double v) { return std::min(g - 1, static_cast<int>(std::ceil(v * sub))); };
  const double half = st.line / 2;
  for (const Segment& s : key) {
    const int x0 = low(std::min(s.a.x, s.b.x) - half), x1 = high(std::max(s.a.x, s.b.x) + half);
    const int y0 = low(std::min(s.a.y, s.b.y) - half), y1 = high(std::max(s.a.y, s.b.y) + half);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Point p{(x + 0.5) / sub, (y + 0.5) / sub};
        if (distance(p, s) <= half) at(x, y) = 1;
      }
  }
  if (st.filled) {
    // Everything the outside cannot reach is the key.
    std::vector<std::uint8_t> outside(on.size(), 0);
    std::vector<std::pair<int, int>> todo;
    for (int i = 0; i < g; ++i) todo.insert(todo.end(), {{i, 0}, {i, g - 1}, {0, i}, {g - 1, i}});
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      if (x < 0 || y < 0 || x >= g || y >= g) continue;
      const std::size_t i = index(x, y);
      if (outside[i] || on[i]) continue;
      outside[i] = 1;
      todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    for (std::size_t i = 0; i < on.size(); ++i) on[i] = outside[i] ? 0 : 1;
    // The hole: a round one in the middle of the bow, the last rectangle of the drawing.
    const Segment& a = key[key.size() - 3];
    const Segment& b = key[key.size() - 1];
    const Point centre{(a.a.x + b.b.x + a.b.x + b.a.x) / 4, (a.a.y + b.b.y + a.b.y + b.a.y) / 4};
    const double r = n / 14.0;
    for (int y = 0; y < g; ++y)
      for (int x = 0; x < g; ++x)
        if (std::hypot((x + 0.5) / sub - centre.x, (y + 0.5) / sub - centre.y) <= r) at(x, y) = 0;
  }

  const double lo = background_margin(n), hi = n - background_margin(n);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  for (int py = 0; py < n; ++py)
    for (int px = 0; px < n; ++px) {
      double back = 0, fore = 0;
      for (int sy = 0; sy < sub; ++sy)
        for (int sx = 0; sx < sub; ++sx) {
          const int x = px * sub + sx, y = py * sub + sy;
          const bool b = in_rounded_square({(x + 0.5) / sub, (y + 0.5) / sub}, lo, hi, corner(n));
          back += b ? 1 : 0;
          fore += (b && at(x, y)) ? 1 : 0;
        }
      const double total = sub * sub;
      const double alpha = back / total, f = back > 0 ? fore / back : 0;
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(n) +
                                 static_cast<std::size_t>(px)) *
                                4];
      out[0] = static_cast<std::uint8_t>(std::lround(kBlue.r + (kYellow.r - kBlue.r) * f));
      out[1] = static_cast<std::uint8_t>(std::lround(kBlue.g + (kYellow.g - kBlue.g) * f));
      out[2] = static_cast<std::uint8_t>(std::lround(kBlue.b + (kYellow.b - kBlue.b) * f));
      out[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  return rgba;
}

#ifdef DIM_ICONS_RAW
void write_png(const std::filesystem::path& path, int, const std::vector<std::uint8_t>& rgba) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::path raw = path;
  raw.replace_extension(".rgba");
  std::ofstream out(raw, std::ios::binary);
  out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + raw.string());
}
#else
void write_png(const std::filesystem::path& path, int n, const std::vector<std::uint8_t>& rgba) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("cannot write " + path.string());
  }
  png_init_io(png, f);
  const auto w = static_cast<png_uint_32>(n);
  png_set_IHDR(png, info, w, w, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < n; ++y)
    png_write_row(png, &rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
}
#endif

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string svg(const std::vector<Segment>& key_at_1) {
  constexpr int n = 256;
  const Style& st = kStyles[std::size(kStyles) - 1];
  const std::vector<Segment> key = fitted(key_at_1, n, key_margin(n));
  std::ostringstream d;
  d.precision(2);
  d << std::fixed;
  Point pen{-1e9, -1e9};
  for (const Segment& s : key) {
    if (std::hypot(s.a.x - pen.x, s.a.y - pen.y) > 1e-6) d << "M" << s.a.x << "," << s.a.y;
    d << "L" << s.b.x << "," << s.b.y;
    pen = s.b;
  }
  const double lo = background_margin(n), side = n - 2 * lo;
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << n << "\" height=\"" << n
      << "\" viewBox=\"0 0 " << n << " " << n << "\">\n"
      << "  <title>Dimmelborg</title>\n"
      << "  <rect x=\"" << lo << "\" y=\"" << lo << "\" width=\"" << side << "\" height=\"" << side
      << "\" rx=\"" << corner(n) << "\" fill=\"#0000aa\"/>\n"
      << "  <path d=\"" << d.str() << "\" fill=\"none\" stroke=\"#ffff55\" stroke-width=\""
      << st.line << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n"
      << "</svg>\n";
  return out.str();
}

// The sizes the window carries, smallest first: window_icon.h counts them.
constexpr int kWindowSizes[] = {16, 24, 32, 48, 64, 128};

std::string window_icon_table(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& icons) {
  std::ostringstream out;
  out << "// Made by tools/icongen from the key of the victory.\n"
      << "#include \"platform/sdl/window_icon.h\"\n\nnamespace dim {\n\nnamespace {\n\n";
  for (const auto& [n, rgba] : icons) {
    out << "const std::uint32_t kIcon" << n << "[] = {\n";
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) * static_cast<std::size_t>(n); ++i) {
      char word[16];
      const std::uint32_t v = static_cast<std::uint32_t>(rgba[i * 4]) << 24 |
                              static_cast<std::uint32_t>(rgba[i * 4 + 1]) << 16 |
                              static_cast<std::uint32_t>(rgba[i * 4 + 2]) << 8 | rgba[i * 4 + 3];
      std::snprintf(word, sizeof word, "0x%08xu,", v);
      out << (i % 8 == 0 ? "    " : " ") << word << (i % 8 == 7 ? "\n" : "");
    }
    out << "};\n\n";
  }
  out << "}  // namespace\n\nconst std::array<WindowIcon, kWindowIconCount> kWindowIcons = {{\n";
  for (const auto& icon : icons) out << "    {" << icon.first << ", kIcon" << icon.first << "},\n";
  out << "}};\n\n}  // namespace dim\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: icongen OUT_DIR WINDOW_ICON_CPP\n";
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    const std::vector<Segment> key = key_lines();
    std::vector<std::pair<int, std::vector<std::uint8_t>>> window_icons;
    for (const Style& st : kStyles) {
      const std::string name = std::to_string(st.size) + "x" + std::to_string(st.size);
      std::vector<std::uint8_t> rgba = render(key, st);
      write_png(dir / "hicolor" / name / "apps" / "dimmelborg.png", st.size, rgba);
      if (std::find(std::begin(kWindowSizes), std::end(kWindowSizes), st.size) !=
          std::end(kWindowSizes))
        window_icons.emplace_back(st.size, std::move(rgba));
    }
    write_text(argv[2], window_icon_table(window_icons));
    write_text(dir / "hicolor" / "scalable" / "apps" / "dimmelborg.svg", svg(key));
  } catch (const std::exception& e) {
    std::cerr << "icongen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
