// Drawing strings on the screen of mode 8: moves, pen and prefixes, scaling and rotation,
// clipping and line tracing, colour, flood fill, nested texts and failures.
#include "notation/draw.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "machine/errors.h"
#include "support/test_machine.h"

namespace dim {
namespace {

using Point = std::pair<int, int>;
using Pixels = std::map<Point, int>;  // every pixel that is not 0, with its colour

// A straight piece of an expected picture: horizontal, vertical or at 45 degrees, both ends
// included; a piece with equal ends is one pixel.
struct Piece {
  int x1, y1, x2, y2;
  int colour = 1;
};

Pixels pixels_of(const std::vector<Piece>& pieces) {
  Pixels out;
  for (const Piece& p : pieces) {
    const int sx = (p.x2 > p.x1) - (p.x2 < p.x1), sy = (p.y2 > p.y1) - (p.y2 < p.y1);
    for (int x = p.x1, y = p.y1;; x += sx, y += sy) {
      if (p.colour == 0) out.erase({x, y});
      else out[{x, y}] = p.colour;
      if (x == p.x2 && y == p.y2) break;
    }
  }
  return out;
}

// Mode 8 after a clear in colour 1: pen (320, 100), unscaled, unrotated, drawing in colour 1.
struct Rig {
  test::TestMachine machine;
  Screen screen{machine};
  VariableTable vars;

  Rig() {
    screen.set_screen_mode(8);
    screen.set_color({1});
    screen.clear_screen();
  }
  void draw(std::string_view text) { draw_path(screen, vars, text); }
  Point pen() const { return {screen.state.pen_x, screen.state.pen_y}; }
  Pixels lit() const {
    Pixels out;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (const int c = screen.pixel(x, y)) out[{x, y}] = c;
    return out;
  }
  std::string ref(std::uint16_t id, VarType type) const { return variable_reference(id, type); }
  // The error code a string raises, 0 when it raises none.
  ErrorCode error_of(const std::string& text) {
    try {
      draw(text);
    } catch (const RuntimeError& e) {
      return e.code;
    }
    return 0;
  }
};

// clang-format off
TEST(DrawPath, KeyPicture) {
  // The end points of the 42 moves, starting from (320, 100).
  const std::vector<Point> ends = {
      {320, 100}, {370, 100}, {390, 120}, {410, 120}, {430, 100}, {430, 80},  {410, 60},
      {390, 60},  {370, 80},  {320, 80},  {170, 80},  {170, 90},  {160, 90},  {160, 80},
      {155, 80},  {155, 86},  {151, 86},  {151, 80},  {146, 80},  {146, 110}, {161, 110},
      {161, 100}, {166, 100}, {166, 110}, {171, 110}, {171, 105}, {191, 105}, {191, 110},
      {196, 110}, {196, 90},  {201, 90},  {201, 110}, {231, 110}, {231, 100}, {320, 100},
      {320, 80},  {320, 90},  {390, 90},  {390, 80},  {390, 100}, {400, 100}, {400, 80},
      {390, 80}};
  std::vector<Piece> pieces;
  for (std::size_t i = 1; i < ends.size(); ++i)
    pieces.push_back({ends[i - 1].first, ends[i - 1].second, ends[i].first, ends[i].second});
  const Pixels expected = pixels_of(pieces);
  ASSERT_EQ(expected.size(), 878u);

  Rig rig;
  rig.draw("r50f20r20e20u20h20l20g20l50l150d10l10u10l5d6l4u6l5d30r15u10r5d10r5u5r20d5r5u20r5d20"
           "r30u10r89u20d10r70u10d20r10u20l10");
  EXPECT_EQ(rig.lit(), expected);
  EXPECT_EQ(rig.pen(), Point(390, 80));
}
// clang-format on

// One string from the start state, the pixels it must leave and where the pen ends.
struct Case {
  const char* text;
  std::vector<Piece> drawn;
  Point pen;
};

// clang-format off
TEST(DrawPath, MovesPenAndPixels) {
  const std::vector<Case> cases = {
      // Counts: absent is 1, ";" right after the letter is 0.
      {"U", {{320, 100, 320, 99}}, {320, 99}},
      {"U0", {{320, 100, 320, 100}}, {320, 100}},
      {"U;", {{320, 100, 320, 100}}, {320, 100}},
      {"R5U", {{320, 100, 325, 100}, {325, 100, 325, 99}}, {325, 99}},
      {"e 2g2", {{320, 100, 322, 98}, {322, 98, 320, 100}}, {320, 100}},
      {"H3F3", {{317, 97, 320, 100}}, {320, 100}},
      // B and N apply to the next move only, also across C, S, A and TA.
      {"BR10", {}, {330, 100}},
      {"NR10", {{320, 100, 330, 100}}, {320, 100}},
      {"BNR10", {}, {320, 100}},
      {"BC2S4A0TA0R10D1", {{330, 100, 330, 101, 2}}, {330, 101}},
      {"NBM0,0R1", {{320, 100, 321, 100}}, {321, 100}},
      // Scale: n * scale / 4, truncated.
      {"S8U10", {{320, 100, 320, 80}}, {320, 80}},
      {"S1U3", {{320, 100, 320, 100}}, {320, 100}},
      {"S2U3", {{320, 100, 320, 99}}, {320, 99}},
      {"S2U-3", {{320, 100, 320, 101}}, {320, 101}},
      {"S255BR200", {}, {-3314, 100}},  // 200 * 255 wraps to -14536 before the division
      // M to a point ignores scale and angle; relative M is scaled and rotated (180 degrees).
      {"S8A2BM100,50", {}, {100, 50}},
      {"S8A2BM+100,50", {}, {120, 0}},
      {"S8A2BM-100,50", {}, {520, 0}},
      {"BM,5", {}, {0, 5}},
      {"BM;,7", {}, {0, 7}},
      // Rotation: 90 degrees turns right into up by 0.418 and up into left by 2.39 per unit.
      {"A1BR10", {}, {320, 96}},
      {"A1BU10", {}, {296, 100}},
      {"A3BR10", {}, {320, 104}},
      {"A256BR10", {}, {330, 100}},
      {"TA90BR10", {}, {320, 96}},
      {"TA-270BR10", {}, {320, 96}},
      {"TA360BR10", {}, {330, 100}},
      {"TAU", {{320, 100, 320, 99}}, {320, 99}},
      // Carried fractions: three moves of 4.18 go 13, not 12; a move that keeps the pen keeps them.
      {"A1BR10BR10BR10", {}, {320, 87}},
      {"A1BR10BNR10BR10", {}, {320, 92}},
      {"A1BR128", {}, {320, 47}},  // up 53.5: the half carries
      {"TA29BR4", {}, {324, 99}},  // 3.49848 * 256 = 895.61 rounds to 896, a fraction of 128
      {"A1BR10BM0,0BR10BR10", {}, {0, -8}},
      // Colour: low 8 bits, above 15 gives 15.
      {"C20R10", {{320, 100, 330, 100, 15}}, {330, 100}},
      {"R10C256L5", {{320, 100, 324, 100}}, {325, 100}},
      {"C-1R1", {{320, 100, 321, 100, 15}}, {321, 100}},
      // Tracing: from the smaller x, the minor axis after floor(k * minor / major + 3/4) steps.
      {"BM0,0M3,1", {{0, 0, 0, 0}, {1, 1, 2, 1}, {3, 1, 3, 1}}, {3, 1}},
      {"BM3,1M0,0", {{0, 0, 0, 0}, {1, 1, 2, 1}, {3, 1, 3, 1}}, {0, 0}},
      {"BM1,3M0,0", {{0, 0, 0, 0}, {1, 1, 1, 3}}, {0, 0}},
      {"BM0,3M1,0", {{0, 3, 0, 3}, {1, 2, 1, 0}}, {1, 0}},
      // Clipping, with ends far off the screen and 16-bit sums that wrap.
      {"BM0,0BM-10,-10M+5,310", {}, {-5, 300}},
      {"BM0,0BM-10,5M5,-10", {}, {5, -10}},
      {"BM600,-50M700,10", {}, {700, 10}},
      {"BM0,199BL5R700", {{0, 199, 639, 199}}, {695, 199}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig;
    ASSERT_EQ(rig.error_of(c.text), 0);
    EXPECT_EQ(rig.lit(), pixels_of(c.drawn));
    EXPECT_EQ(rig.pen(), c.pen);
  }
}
// clang-format on

// Ends at the limits of 16 bits, reached through variables.
// clang-format off
TEST(DrawPath, LinesFarOffTheScreen) {
  VariableTable vars;
  const std::string big = "=" + variable_reference(vars.add(std::int16_t{32767}), VarType::Integer);
  const std::string small = "=" + variable_reference(vars.add(std::int16_t{-32768}), VarType::Integer);
  const std::vector<std::pair<std::string, Case>> cases = {
      {"BM" + small + "," + small + "M" + big + "," + big, {"corner to corner", {{0, 0, 199, 199}}, {32767, 32767}}},
      {"BM" + big + ",0R1", {"a sum that wraps", {{0, 0, 639, 0}}, {-32768, 0}}},
      {"BM" + small + "," + big + "M" + big + "," + small, {"passing the corner", {}, {32767, -32768}}},
  };
  for (const auto& [text, c] : cases) {
    SCOPED_TRACE(c.text);
    Rig rig;
    rig.vars = vars;
    ASSERT_EQ(rig.error_of(text), 0);
    EXPECT_EQ(rig.lit(), pixels_of(c.drawn));
    EXPECT_EQ(rig.pen(), c.pen);
  }
}
// clang-format on

TEST(DrawPath, ClipsFromTheTargetEnd) {
  Rig rig;
  rig.draw("BM600,100M700,150");
  Pixels lit = rig.lit();
  EXPECT_EQ(lit.size(), 40u);  // one pixel a column from 600 to 639
  EXPECT_EQ(lit.begin()->first, Point(600, 100));
  EXPECT_EQ(lit.rbegin()->first, Point(639, 119));  // 150 - 30.5, the half away from zero
  EXPECT_EQ(rig.pen(), Point(700, 150));            // the pen is not clipped

  rig.draw("L100");
  for (const auto& [p, colour] : pixels_of({{600, 150, 639, 150}})) lit[p] = colour;
  EXPECT_EQ(rig.lit(), lit);
  EXPECT_EQ(rig.pen(), Point(600, 150));

  // Both ends outside: the target moves first, and the pen's crossing is measured towards the
  // moved target, which puts it at (377, 0) rather than (376, 0).
  Rig both;
  both.draw("BM640,0BU92M-764,267");
  const Pixels line = both.lit();
  EXPECT_EQ(line.size(), 378u);
  EXPECT_EQ(line.begin()->first, Point(0, 132));
  EXPECT_EQ(line.rbegin()->first, Point(377, 0));
  EXPECT_EQ(both.pen(), Point(-124, 175));
}

TEST(DrawPath, StateLastsFromCallToCallUntilAClear) {
  Rig rig;
  rig.draw("S8A1C3");
  rig.draw("BU10");
  EXPECT_EQ(rig.pen(), Point(272, 100));  // up 20 turned left: 20 / 0.418 = 47.85
  rig.draw("B");                          // a pending prefix ends with its call
  rig.draw("R1");
  EXPECT_EQ(rig.screen.pixel(272, 100), 3);

  rig.screen.clear_screen();
  rig.draw("U10");
  EXPECT_EQ(rig.lit(), pixels_of({{320, 100, 320, 90}}));
}

// clang-format off
TEST(DrawPath, NestedTexts) {
  Rig rig;
  const std::uint16_t right = rig.vars.add(Cp437Text("R10"));
  const std::uint16_t outer = rig.vars.add(Cp437Text("U5X" + rig.ref(right, VarType::Text) + "D1"));
  rig.draw("X" + rig.ref(outer, VarType::Text) + "L3");
  EXPECT_EQ(rig.pen(), Point(327, 96));
  EXPECT_EQ(rig.lit(), pixels_of({{320, 100, 320, 95}, {320, 95, 330, 95}, {330, 95, 330, 96},
                                  {330, 96, 327, 96}}));

  // A prefix stays pending into the text that X runs.
  Rig blind;
  const std::uint16_t r = blind.vars.add(Cp437Text("R10"));
  blind.draw("BX" + blind.ref(r, VarType::Text));
  EXPECT_TRUE(blind.lit().empty());
  EXPECT_EQ(blind.pen(), Point(330, 100));
}
// clang-format on

TEST(DrawPath, NestingRunsOutOfStackSpaceNotTheStack) {
  Rig rig;
  // A chain of 16 texts, each running the next.
  std::uint16_t id = rig.vars.add(Cp437Text("R1"));
  for (int i = 0; i < 15; ++i) id = rig.vars.add(Cp437Text("X" + rig.ref(id, VarType::Text)));
  rig.draw("X" + rig.ref(id, VarType::Text));
  EXPECT_EQ(rig.pen(), Point(321, 100));

  // A text that runs itself.
  const std::uint16_t self = rig.vars.add(Cp437Text());
  rig.vars[self] = Cp437Text("R1X" + rig.ref(self, VarType::Text));
  EXPECT_EQ(rig.error_of("X" + rig.ref(self, VarType::Text)), err::kOutOfStackSpace);
}

// clang-format off
TEST(DrawPath, Failures) {
  Rig rig;
  const std::string number = rig.ref(rig.vars.add(std::int16_t{5}), VarType::Integer);
  const std::string text = rig.ref(rig.vars.add(Cp437Text("R1")), VarType::Text);
  const std::vector<std::pair<std::string, ErrorCode>> cases = {
      {",", err::kIllegalFunctionCall},     {";", err::kIllegalFunctionCall},
      {"Z", err::kIllegalFunctionCall},     {"R5;;", err::kIllegalFunctionCall},
      {"C", err::kIllegalFunctionCall},     {"CU", err::kIllegalFunctionCall},
      {"S", err::kIllegalFunctionCall},     {"SR", err::kIllegalFunctionCall},
      {"A", err::kIllegalFunctionCall},     {"AR", err::kIllegalFunctionCall},
      {"S0", err::kIllegalFunctionCall},    {"S256", err::kIllegalFunctionCall},
      {"S-1", err::kIllegalFunctionCall},   {"A4", err::kIllegalFunctionCall},
      {"A260", err::kIllegalFunctionCall},  {"M", err::kIllegalFunctionCall},
      {"M10", err::kIllegalFunctionCall},   {"M10,", err::kIllegalFunctionCall},
      {"M10;5", err::kIllegalFunctionCall}, {"MU,5", err::kIllegalFunctionCall},
      {"M+", err::kIllegalFunctionCall},    {"P", err::kIllegalFunctionCall},
      {"P1", err::kIllegalFunctionCall},    {"P1,", err::kIllegalFunctionCall},
      {"T", err::kIllegalFunctionCall},     {"TB", err::kIllegalFunctionCall},
      {"TA", err::kIllegalFunctionCall},    {"TA361", err::kIllegalFunctionCall},
      {"TA-361", err::kIllegalFunctionCall}, {"U123456", err::kIllegalFunctionCall},
      {"X", err::kIllegalFunctionCall},     {"X" + number, err::kTypeMismatch},
      {"U=" + text, err::kTypeMismatch},
  };
  for (const auto& [s, code] : cases) {
    SCOPED_TRACE(s);
    EXPECT_EQ(rig.error_of(s), code);
  }
  // Numbers that are fine: a fifth digit at the end, a variable, the limits of TA.
  for (const std::string& s :
       std::vector<std::string>{"BU12345", "BM=" + number + ",=" + number, "TA360", "TA-360"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(rig.error_of(s), 0);
  }
}
// clang-format on

TEST(DrawPath, FailureKeepsWhatWasDrawn) {
  Rig rig;
  EXPECT_EQ(rig.error_of("R10Z"), err::kIllegalFunctionCall);
  EXPECT_EQ(rig.lit(), pixels_of({{320, 100, 330, 100}}));
  EXPECT_EQ(rig.pen(), Point(330, 100));
}

TEST(DrawPath, NeedsTheGraphicsScreen) {
  test::TestMachine machine;
  Screen screen(machine);
  VariableTable vars;
  try {
    draw_path(screen, vars, "R1");
    FAIL() << "drew without a graphics screen";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::kIllegalFunctionCall);
  }
}

// ---- Flood fill ---------------------------------------------------------------------------------

// A 21 x 21 square in colour 1 with its corner at (100, 50).
constexpr const char* kSquare = "BM100,50R20D20L20U20";

// clang-format off
Pixels square_filled_with(int colour) {
  Pixels p = pixels_of({{100, 50, 120, 50}, {120, 50, 120, 70}, {120, 70, 100, 70}, {100, 70, 100, 50}});
  for (int y = 51; y < 70; ++y)
    for (int x = 101; x < 120; ++x) p[{x, y}] = colour;
  return p;
}
// clang-format on

TEST(Paint, FillsUpToTheBorder) {
  Rig rig;
  rig.draw(std::string(kSquare) + "BM110,60P4,1");
  EXPECT_EQ(rig.lit(), square_filled_with(4));
  EXPECT_EQ(rig.screen.state.draw_color, 4);
}

TEST(Paint, PassesOverPixelsOfItsOwnColour) {
  Rig rig;
  // A line of the fill colour cuts the square in two; only the border colour stops the fill.
  rig.draw(std::string(kSquare) + "C4BM110,51D18C1BM105,60P4,1");
  EXPECT_EQ(rig.lit(), square_filled_with(4));
}

// clang-format off
TEST(Paint, FromOutsideTheViewportFillsNothing) {
  Rig rig;
  rig.draw(std::string(kSquare) + "BM0,60BL5P4,1");
  EXPECT_EQ(rig.lit(), pixels_of({{100, 50, 120, 50}, {120, 50, 120, 70}, {120, 70, 100, 70},
                                  {100, 70, 100, 50}}));
  EXPECT_EQ(rig.screen.state.draw_color, 4);
}
// clang-format on

TEST(Paint, FillsTheWholeScreen) {
  Rig rig;
  rig.draw("P2,15");
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(rig.screen.pixel(x, y), 2) << x << "," << y;
}

TEST(Paint, ManySpansAtOnce) {
  Rig rig;
  // Every odd row is a comb of border pixels, so each splits into 320 spans.
  for (int y = 1; y < kScreenHeight; y += 2)
    for (int x = 1; x < kScreenWidth; x += 2) rig.screen.state.picture.at(x, y) = 1;
  rig.draw("BM0,0P2,1");
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      ASSERT_EQ(rig.screen.pixel(x, y), (x % 2 && y % 2) ? 1 : 2) << x << "," << y;
}

}  // namespace
}  // namespace dim
