#include "platform/sdl/monitor.h"

#include <gtest/gtest.h>

#include <string>

namespace dim {
namespace {

// The sixteen colours of the screen, as the palette shows them at the start.
// clang-format off
constexpr std::array<Rgb, 16> kColours = {{
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};
// clang-format on

unsigned luma(Rgb c) { return 299u * c.r + 587u * c.g + 114u * c.b; }

TEST(Monitor, ColourShowsTheColoursExactly) {
  EXPECT_EQ(shown_colours(kColours, Monitor::Colour), kColours);
}

// clang-format off
TEST(Monitor, MonochromeShowsEachColourAtItsBrightnessInThePhosphorsHue) {
  struct Case {
    Monitor m;
    Rgb full;
  };
  for (const Case c :
       {Case{Monitor::Green, {0x33, 0xFF, 0x33}}, Case{Monitor::Amber, {0xFF, 0xB0, 0}},
        Case{Monitor::White, {255, 255, 255}}}) {
    const auto shown = shown_colours(kColours, c.m);
    const std::string name(monitor_name(c.m));
    EXPECT_EQ(shown[0], (Rgb{0, 0, 0})) << name;
    EXPECT_EQ(shown[15], c.full) << name;
    for (std::size_t i = 0; i < 16; ++i) {
      // Brighter colours are brighter on the monitor, equally bright ones equal.
      for (std::size_t j = 0; j < 16; ++j) {
        if (luma(kColours[i]) < luma(kColours[j])) {
          EXPECT_LE(luma(shown[i]), luma(shown[j]));
        }
        if (luma(kColours[i]) == luma(kColours[j])) {
          EXPECT_EQ(shown[i], shown[j]);
        }
      }
      // Each is the colour of the phosphor, dimmed to the brightness of the colour.
      const double level = luma(kColours[i]) / 255000.0;
      EXPECT_NEAR(shown[i].r, c.full.r * level, 0.5001) << name << " " << i;
      EXPECT_NEAR(shown[i].g, c.full.g * level, 0.5001) << name << " " << i;
      EXPECT_NEAR(shown[i].b, c.full.b * level, 0.5001) << name << " " << i;
    }
    // Blue, bright on a colour screen, is darker than dark grey on a monochrome one.
    EXPECT_LT(luma(shown[1]), luma(shown[8]));
  }
}
// clang-format on

TEST(Monitor, NamesParseAndTheKeyCyclesThroughAllFour) {
  for (Monitor m : {Monitor::Colour, Monitor::Green, Monitor::Amber, Monitor::White})
    EXPECT_EQ(parse_monitor(monitor_name(m)), m);
  EXPECT_EQ(parse_monitor("color"), Monitor::Colour);
  EXPECT_FALSE(parse_monitor("Green").has_value());
  EXPECT_FALSE(parse_monitor("").has_value());
  Monitor m = Monitor::Colour;
  std::string order;
  for (int i = 0; i < 5; ++i) {
    order += std::string(monitor_name(m)) + " ";
    m = next_monitor(m);
  }
  EXPECT_EQ(order, "colour green amber white colour ");
}

}  // namespace
}  // namespace dim
