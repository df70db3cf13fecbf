#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace dim {
namespace {

TEST(SettingsFile, ReadsEveryNameWithCommentsBlanksAndSpacing) {
  const Settings s = parse_settings(
      "# my settings\n\n  scale=2\nfullscreen = yes\r\nvolume =\t70\nmute = off\n"
      "printer = /tmp/printer copy.txt\nmonitor = amber\n",
      "f.conf");
  EXPECT_EQ(s.scale, 2);
  EXPECT_EQ(s.fullscreen, true);
  EXPECT_EQ(s.volume, 70);
  EXPECT_EQ(s.mute, false);
  EXPECT_EQ(s.printer, "/tmp/printer copy.txt");
  EXPECT_EQ(s.monitor, Monitor::Amber);
  const Settings empty = parse_settings("# nothing set\n", "f.conf");
  EXPECT_FALSE(empty.scale || empty.fullscreen || empty.volume || empty.mute || empty.printer ||
               empty.monitor);
}

TEST(SettingsFile, BadLinesNameTheFileAndTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"scale = 0\n", "my.conf:1: scale: '0' is not a whole number from 1 to 16"},
      {"\n# c\nscale = 17\n", "my.conf:3: scale: '17' is not a whole number from 1 to 16"},
      {"scale = 2x\n", "my.conf:1: scale: '2x' is not a whole number from 1 to 16"},
      {"volume = -1\n", "my.conf:1: volume: '-1' is not a whole number from 0 to 100"},
      {"volume = 101\n", "my.conf:1: volume: '101' is not a whole number from 0 to 100"},
      {"volume =\n", "my.conf:1: volume: '' is not a whole number from 0 to 100"},
      {"mute = maybe\n", "my.conf:1: mute: 'maybe' is neither yes nor no"},
      {"fullscreen = Yes\n", "my.conf:1: fullscreen: 'Yes' is neither yes nor no"},
      {"monitor = blue\n", "my.conf:1: monitor: 'blue' is not one of colour, green, amber, white"},
      {"printer =\n", "my.conf:1: printer: a path, or - for standard output"},
      {"volume = 5\nvolume = 6\n", "my.conf:2: volume is set twice"},
      {"colour = 3\n",
       "my.conf:1: unknown setting 'colour' (known: scale, fullscreen, volume, "
       "mute, printer, monitor)"},
      {"scale 2\n", "my.conf:1: expected 'name = value', not 'scale 2'"},
  };
  for (const Case& c : cases) {
    try {
      parse_settings(c.text, "my.conf");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(SettingsFile, AMissingDefaultFileIsNoSettingsButANamedOneIsAnError) {
  test::TempDir dir;
  const Settings none = read_settings(dir / "missing.conf", false);
  EXPECT_FALSE(none.scale.has_value());
  EXPECT_THROW(read_settings(dir / "missing.conf", true), SettingsError);
  // A directory where the file should be cannot be read, default or not.
  EXPECT_THROW(read_settings(dir.path().string(), false), SettingsError);
  std::ofstream(dir / "bad.conf") << "scale = 3\nmute = 7\n";
  try {
    read_settings(dir / "bad.conf", false);
    ADD_FAILURE() << "accepted a bad file";
  } catch (const SettingsError& e) {
    EXPECT_EQ(std::string(e.what()), dir / "bad.conf" + ":2: mute: '7' is neither yes nor no");
  }
}

TEST(WindowStateFile, WrittenAndReadBackThroughNewDirectories) {
  test::TempDir dir;
  const std::string path = dir / "state/dimmelborg/window.conf";
  ASSERT_TRUE(write_window_state(path, {1444, 1083, true}));
  EXPECT_EQ(read_window_state(path), (WindowState{1444, 1083, true}));
  ASSERT_TRUE(write_window_state(path, {640, 480, false}));  // replaces the old one
  EXPECT_EQ(read_window_state(path), (WindowState{640, 480, false}));
  // Nothing but the file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir / "state/dimmelborg"))
    ++files;
  EXPECT_EQ(files, 1);
  // A file in the way of the directory: not written, and no error thrown.
  std::ofstream(dir / "blocker") << "x";
  EXPECT_FALSE(write_window_state(dir / "blocker/window.conf", {640, 480, false}));
}

TEST(WindowStateFile, ADamagedFileIsForgotten) {
  for (const char* text :
       {"", "width = 800\n", "width = 0\nheight = 600\n", "width = 800\nheight = tall\n",
        "width = 800\nheight = 600\nfullscreen = 2\n", "garbage\nwidth = 800\nheight = 600\n"})
    EXPECT_FALSE(parse_window_state(text).has_value()) << text;
  EXPECT_EQ(parse_window_state("width = 800\nheight = 600\nlater_name = 1\n"),
            (WindowState{800, 600, false}));
  EXPECT_FALSE(read_window_state("/nonexistent/dimmelborg/window.conf").has_value());
  test::TempDir dir;
  EXPECT_FALSE(read_window_state(dir.path().string()).has_value());  // a directory
}

}  // namespace
}  // namespace dim
