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

TEST(Monitor, MonochromeShowsTheColoursInTheOrderOfTheirBrightnessAllReadable) {
  struct Case {
    Monitor m;
    Rgb full;
  };
  // A palette with two colours changed: dark grey as bright as blue, and light grey made blue.
  std::array<Rgb, 16> changed = kColours;
  changed[8] = {0, 0, 170};
  changed[7] = {0, 0, 170};
  for (const auto& colours : {kColours, changed}) {
    for (const Case c :
         {Case{Monitor::Green, {0x33, 0xFF, 0x33}}, Case{Monitor::Amber, {0xFF, 0xB0, 0}},
          Case{Monitor::White, {255, 255, 255}}}) {
      const auto shown = shown_colours(colours, c.m);
      const std::string name(monitor_name(c.m));
      EXPECT_EQ(shown[0], (Rgb{0, 0, 0})) << name;
      EXPECT_EQ(shown[15], c.full) << name;
      for (std::size_t i = 0; i < 16; ++i) {
        // Brighter colours are brighter on the monitor, equally bright ones equal.
        for (std::size_t j = 0; j < 16; ++j) {
          if (luma(colours[i]) < luma(colours[j])) {
            EXPECT_LT(luma(shown[i]), luma(shown[j]));
          }
          if (luma(colours[i]) == luma(colours[j])) {
            EXPECT_EQ(shown[i], shown[j]);
          }
        }
        if (i == 0) continue;
        // Every colour but black is at least as bright as half of white, in the phosphor's hue.
        EXPECT_GE(luma(shown[i]), 255000u / 2) << name << " " << i;
        const double level = double(shown[i].g) / c.full.g;
        EXPECT_NEAR(shown[i].r, c.full.r * level, 1.0) << name << " " << i;
        EXPECT_NEAR(shown[i].b, c.full.b * level, 1.0) << name << " " << i;
      }
    }
  }
}

TEST(Monitor, TheStepsOfBrightnessAreEvenlySpread) {
  const auto shown = shown_colours(kColours, Monitor::White);
  // Blue is the darkest colour, dark grey the fourth; white the brightest of fifteen steps.
  EXPECT_EQ(shown[1], (Rgb{133, 133, 133}));
  EXPECT_EQ(shown[8].r, 133 + (255 - 133) * 3 / 14);
}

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
