/*
 * Checks how the command line, the settings file and the remembered window are merged into the
 * options the program starts with. The first tests call apply_preferences on values in memory; the
 * later ones call load_preferences on real files in a temporary home. The command line wins over
 * the settings file, and the settings file wins over the remembered window. An unusable remembered
 * window costs only a note and the default size, while a bad settings file stops the start.
 */
#include "app/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dim {
namespace {

// For arguments that are meant to be accepted: a status fails the test and shows the parser's
// message, but the test goes on with what was parsed.
CommandLine parsed(std::vector<const char*> args) {
  args.insert(args.begin(), "dimmelborg");
  CommandLine cl;
  std::ostringstream out, err;
  const auto status = parse_command_line(static_cast<int>(args.size()), args.data(), cl, out, err);
  EXPECT_FALSE(status.has_value()) << err.str();
  return cl;
}

// Sets each of the six settings to a value that differs from the one on the command line of the
// next test, so a wrong winner shows up in the comparison.
Settings everything() {
  Settings s;
  s.scale = 2;
  s.fullscreen = true;
  s.volume = 80;
  s.mute = true;
  s.printer = "file.txt";
  s.monitor = Monitor::Green;
  return s;
}

TEST(Preferences, TheCommandLineWinsOverTheSettingsFile) {
  CommandLine cl = parsed({"--scale", "3", "--no-fullscreen", "--volume", "10", "--no-mute",
                           "--printer", "-", "--monitor", "white"});
  apply_preferences(cl, everything(), WindowState{1000, 750, true});
  EXPECT_EQ(cl.window.scale, 3);
  EXPECT_FALSE(cl.window.fullscreen);
  EXPECT_EQ(cl.machine.volume, 10);
  EXPECT_FALSE(cl.machine.mute);
  EXPECT_EQ(cl.machine.printer, "-");
  EXPECT_EQ(cl.window.monitor, Monitor::White);
  // A chosen scale already decides the size of the window, so the remembered 1000x750 is dropped.
  // The same holds below, where the scale comes from the settings file.
  EXPECT_FALSE(cl.window.size.has_value());

  CommandLine open = parsed({});
  apply_preferences(open, everything(), WindowState{1000, 750, false});
  EXPECT_EQ(open.window.scale, 2);
  EXPECT_TRUE(open.window.fullscreen);  // the settings file wins over the remembered window
  EXPECT_EQ(open.machine.volume, 80);
  EXPECT_TRUE(open.machine.mute);
  EXPECT_EQ(open.machine.printer, "file.txt");
  EXPECT_EQ(open.window.monitor, Monitor::Green);
  EXPECT_FALSE(open.window.size.has_value());
}

// clang-format off
TEST(Preferences, TheRememberedWindowFillsInWhatNeitherSets) {
  CommandLine cl = parsed({});
  apply_preferences(cl, Settings{}, WindowState{1000, 750, true});
  ASSERT_TRUE(cl.window.size.has_value());
  EXPECT_EQ(cl.window.size->width, 1000);
  EXPECT_EQ(cl.window.size->height, 750);
  EXPECT_TRUE(cl.window.fullscreen);
  // The scale stays empty here: the window opens with either a remembered size or a scale, not
  // both.
  EXPECT_FALSE(cl.window.scale.has_value());
  EXPECT_EQ(cl.machine.volume, 50);

  // Fullscreen and size are settled separately, so refusing the one does not lose the other.
  CommandLine windowed = parsed({"--no-fullscreen"});
  apply_preferences(windowed, Settings{}, WindowState{1000, 750, true});
  EXPECT_FALSE(windowed.window.fullscreen);
  EXPECT_TRUE(windowed.window.size.has_value());  // the size still comes back

  CommandLine scaled = parsed({"--scale", "1"});
  apply_preferences(scaled, Settings{}, WindowState{1000, 750, false});
  EXPECT_FALSE(scaled.window.size.has_value());
  EXPECT_EQ(scaled.window.scale, 1);
}
// clang-format on

// The files of a user: a settings file and a remembered window in a temporary home.
struct Home {
  test::TempDir dir;
  // The paths are built from the temporary directory, so that member has to be declared first:
  // members are initialised in the order of their declaration.
  UserDirs dirs{dir / "config/dimmelborg/dimmelborg.conf", dir / "state/dimmelborg/window.conf",
                dir / "pictures/dimmelborg"};
  Home() {
    // An ofstream does not create directories, so the one for the settings file is made here.
    // write_window_state makes its own.
    std::filesystem::create_directories(dir.path() / "config/dimmelborg");
    std::ofstream(dirs.settings_file) << "volume = 20\n";
    write_window_state(dirs.window_file, {900, 675, false});
  }
};

TEST(Preferences, TheWindowAndTheDefaultFileAreLeftAloneHeadless) {
  Home home;
  CommandLine cl = parsed({"--headless"});
  std::ostringstream err;
  // An empty result means that the start may go on, as with the status of the parser.
  EXPECT_FALSE(load_preferences(cl, home.dirs, err).has_value());
  // The default file says 20, so 50 shows that it was not read.
  EXPECT_EQ(cl.machine.volume, 50);
  EXPECT_FALSE(cl.window.size.has_value());
  // Without this callback nothing is written when the program ends, and the remembered window of
  // the user stays as it was.
  EXPECT_FALSE(cl.window.closed);
  EXPECT_EQ(cl.window.screenshot_dir, "");

  // A file named by --config is read even headless.
  std::ofstream(home.dir / "other.conf") << "volume = 30\n";
  const std::string other = home.dir / "other.conf";
  CommandLine named = parsed({"--headless", "--config", other.c_str()});
  EXPECT_FALSE(load_preferences(named, home.dirs, err).has_value());
  EXPECT_EQ(named.machine.volume, 30);
}

TEST(Preferences, AWindowReadsBothAndRemembersItselfWhenItCloses) {
  Home home;
  CommandLine cl = parsed({});
  std::ostringstream err;
  EXPECT_FALSE(load_preferences(cl, home.dirs, err).has_value());
  EXPECT_EQ(cl.machine.volume, 20);
  ASSERT_TRUE(cl.window.size.has_value());
  EXPECT_EQ(cl.window.size->width, 900);
  EXPECT_EQ(cl.window.screenshot_dir, home.dirs.screenshot_dir);
  ASSERT_TRUE(cl.window.closed);
  // Calls the callback by hand, as if a window had closed at this size. Reading the file again
  // shows that 1280x960 has replaced the 900x675 from the setup.
  cl.window.closed(1280, 960, true);
  EXPECT_EQ(read_window_state(home.dirs.window_file), (WindowState{1280, 960, true}));

  CommandLine none = parsed({"--no-config"});
  EXPECT_FALSE(load_preferences(none, home.dirs, err).has_value());
  EXPECT_EQ(none.machine.volume, 50);
}

TEST(Preferences, ARememberedWindowTooLargeToOpenIsLeftOutAndWrittenAnew) {
  // The limit is 16384 for width and height alike, and 16384 itself still passes. The last case
  // fails by its height alone and has fullscreen set, to show that this is dropped as well.
  const struct {
    WindowState state;
    bool kept;
  } cases[] = {
      {{16384, 16384, false}, true},
      {{16385, 750, false}, false},
      {{1000, 20000, true}, false},
  };
  for (const auto& c : cases) {
    // A new home for each case, so that no file from the case before is found.
    Home home;
    write_window_state(home.dirs.window_file, c.state);
    CommandLine cl = parsed({});
    std::ostringstream err;
    EXPECT_FALSE(load_preferences(cl, home.dirs, err).has_value());
    EXPECT_EQ(cl.window.size.has_value(), c.kept) << c.state.width << "x" << c.state.height;
    if (c.kept) {
      EXPECT_EQ(err.str(), "");
      continue;
    }
    EXPECT_EQ(err.str(), "dimmelborg: " + home.dirs.window_file + ": the remembered window, " +
                             std::to_string(c.state.width) + "x" + std::to_string(c.state.height) +
                             ", is larger than a window can be; the default size is used\n");
    EXPECT_FALSE(cl.window.fullscreen);  // nothing of it is used
    ASSERT_TRUE(cl.window.closed);
    cl.window.closed(1280, 960, false);
    // Closing the window replaces the oversized entry, so the next start finds a size it can use.
    EXPECT_EQ(read_window_state(home.dirs.window_file), (WindowState{1280, 960, false}));
  }
}

TEST(Preferences, ARememberedWindowThatIsAFifoIsLeftOutWithANote) {
  Home home;
  // mkfifo fails when the path exists, so the file from the setup has to go first.
  std::filesystem::remove(home.dirs.window_file);
  // Opening a FIFO for reading normally blocks until a writer comes, so a load that did not check
  // the kind of file could hang here.
  ASSERT_EQ(mkfifo(home.dirs.window_file.c_str(), 0600), 0);  // nobody ever writes to it
  CommandLine cl = parsed({});
  std::ostringstream err;
  EXPECT_FALSE(load_preferences(cl, home.dirs, err).has_value());
  EXPECT_EQ(err.str(), "dimmelborg: " + home.dirs.window_file +
                           ": the remembered window is not a regular file; the default size is "
                           "used\n");
  EXPECT_FALSE(cl.window.size.has_value());
  EXPECT_EQ(cl.machine.volume, 20);  // the settings file is still read
}

TEST(Preferences, ABadSettingsFileStopsTheStartWithItsNameAndLine) {
  Home home;
  std::ofstream(home.dirs.settings_file) << "# mine\nscale = huge\n";
  CommandLine cl = parsed({});
  std::ostringstream err;
  EXPECT_EQ(load_preferences(cl, home.dirs, err), kBadCommandLine);
  EXPECT_EQ(err.str(), "dimmelborg: " + home.dirs.settings_file +
                           ":2: scale: 'huge' is not a number (a whole number from 1 to 16)\n");
}

}  // namespace
}  // namespace dim
