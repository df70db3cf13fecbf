/*
 * Checks the reading of the settings file and the reading and writing of the remembered window.
 * The two differ in how they take trouble: a bad settings file throws a SettingsError that names
 * the file, whereas a bad window file gives an empty result, with a note where the caller asks for
 * one. Both refuse devices, FIFOs and files above 64 KiB. Numbers in the settings file follow the
 * rule of the command line, and one test puts the same texts through both parsers to hold them
 * together.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

#include "support/temp_dir.h"

namespace dim {
namespace {

TEST(SettingsFile, ReadsEveryNameWithCommentsBlanksAndSpacing) {
  // The text mixes spacings on purpose: spaces before a name, none around the equals sign, a tab
  // after it, and one line that ends in CR LF. Only the space inside the printer path has to
  // survive.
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
  // An editor's byte-order mark before the first line.
  EXPECT_EQ(parse_settings("\xEF\xBB\xBFscale = 2\n", "f.conf").scale, 2);
  // The fields are optionals, so this asks whether they were set at all: a mute of false or a
  // volume of 0 would count as set.
  const Settings empty = parse_settings("# nothing set\n", "f.conf");
  EXPECT_FALSE(empty.scale || empty.fullscreen || empty.volume || empty.mute || empty.printer ||
               empty.monitor);
}

TEST(SettingsFile, BadLinesNameTheFileAndTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"scale = 0\n", "my.conf:1: scale: '0' is not from 1 to 16"},
      {"\n# c\nscale = 17\n", "my.conf:3: scale: '17' is not from 1 to 16"},
      {"scale = 2x\n", "my.conf:1: scale: '2x' is not a number (a whole number from 1 to 16)"},
      {"volume = -1\n", "my.conf:1: volume: '-1' is not from 0 to 100"},
      {"volume = 101\n", "my.conf:1: volume: '101' is not from 0 to 100"},
      {"volume =\n", "my.conf:1: volume: '' is not a number (a whole number from 0 to 100)"},
      {"volume = 0x32\n",
       "my.conf:1: volume: '0x32' is not a number (a whole number from 0 to 100)"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFscale = 2\n",  // one mark is skipped, not two
       "my.conf:1: unknown setting '\xEF\xBB\xBFscale' (known: scale, fullscreen, volume, "
       "mute, printer, monitor)"},
      {"monitor = " + std::string(70000, 'x') + "\n",
       "my.conf:1: monitor: '" + std::string(60, 'x') +
           "\xE2\x80\xA6' is not one of colour, green, amber, white"},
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
      // Reached only when nothing was thrown. Without it a bad text that is accepted would pass
      // unnoticed.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(SettingsFile, AMissingDefaultFileIsNoSettingsButANamedOneIsAnError) {
  test::TempDir dir;
  // The second argument says whether the file must exist. False forgives only a missing file, not
  // one that is unreadable or has a bad line, as the checks below show.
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

// An empty value in the table means that both parsers must refuse the text. "-0" is accepted,
// since it is the number 0 and within the range.
TEST(SettingsFile, NumbersAreReadByTheCommandLinesRule) {
  // clang-format off
  const struct { const char* text; std::optional<int> value; } cases[] = {
      {"40", 40}, {"+40", 40}, {"0", 0}, {"100", 100}, {"-0", 0},
      {"0x32", {}}, {"101", {}}, {"-1", {}}, {"4e1", {}}, {"40.0", {}}, {"4 0", {}}, {"+", {}},
      {"+-4", {}}, {"", {}}, {"99999999999999999999", {}}, {"\xEF\xBC\x94", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Stays empty when the parser throws, so one comparison below serves the accepted and the
    // refused texts.
    std::optional<int> from_file;
    std::string file_problem;
    try {
      from_file = parse_settings(std::string("volume = ") + c.text + "\n", "f.conf").volume;
    } catch (const SettingsError& e) {
      file_problem = e.what();
    }
    // The text is an argument of its own, so an empty one or "-1" still reaches the parser as the
    // value of --volume.
    const char* args[] = {"dimmelborg", "--volume", c.text};
    CommandLine cl;
    std::ostringstream out, err;
    const auto status = parse_command_line(3, args, cl, out, err);
    EXPECT_EQ(from_file, c.value) << c.text;
    EXPECT_EQ(status.has_value(), !c.value.has_value()) << c.text;
    if (c.value) {
      EXPECT_EQ(cl.machine.volume, *c.value) << c.text;
    } else {
      // The same words in both places.
      const std::string problem = number_problem(c.text, 0, 100);
      // Only what stands around the problem differs. For "101" the file gives "f.conf:1: volume:
      // '101' is not from 0 to 100", and the command line has "dimmelborg: --volume: " in front
      // and the pointer to --help behind.
      EXPECT_EQ(file_problem, "f.conf:1: volume: " + problem);
      EXPECT_EQ(err.str(), "dimmelborg: --volume: " + problem + "; see dimmelborg --help\n");
    }
  }
}

// Files that are no settings file: each is refused at once, without reading it whole or waiting
// on it.
class NotASettingsFile : public ::testing::Test {
 protected:
  // Runs before each test of this fixture, in a new temporary directory, so mkfifo finds its path
  // free.
  void SetUp() override {
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    std::ofstream(sparse_).close();
    // Gives the file a size of 1 GiB without writing that much: the added part reads as zeros, and
    // many file systems store it as a hole.
    std::filesystem::resize_file(sparse_, std::uintmax_t{1} << 30);
    // 65535 characters and two newlines make 65537 bytes, one more than 64 KiB.
    std::ofstream(just_too_large_) << std::string(64 * 1024 - 1, '#') << "\n\n";
    // 65526 characters, a newline and the nine of "scale = 3" make exactly 65536 bytes. The
    // setting stands at the very end, so a read that stopped short would lose it.
    std::ofstream(largest_) << std::string(64 * 1024 - 10, '#') << "\nscale = 3";
  }
  // Declared before the paths, which are built from it.
  test::TempDir dir_;
  const std::string fifo_ = dir_ / "fifo", sparse_ = dir_ / "sparse";
  const std::string just_too_large_ = dir_ / "too-large", largest_ = dir_ / "largest";
  struct Case {
    std::string path, why;
  };
  // A method and not a fixed table, because three of the paths are known only once the temporary
  // directory exists. The two devices never come to an end, and the FIFO has no writer.
  std::vector<Case> cases() const {
    return {{"/dev/zero", "not a regular file"},
            {"/dev/urandom", "not a regular file"},
            {fifo_, "not a regular file"},
            {sparse_, "larger than 64 KiB"},
            {just_too_large_, "larger than 64 KiB"}};
  }
};

TEST_F(NotASettingsFile, IsRefusedAsTheSettings) {
  for (const Case& c : cases()) {
    // These files do exist, so they are refused with the same message whether or not the file must
    // be there.
    for (const bool must_exist : {true, false}) {
      try {
        read_settings(c.path, must_exist);
        ADD_FAILURE() << "read " << c.path;
      } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()), c.path + ": cannot read: " + c.why);
      }
    }
  }
  EXPECT_EQ(read_settings(largest_, true).scale, 3);  // 64 KiB is still read
}

TEST_F(NotASettingsFile, IsForgottenAsTheRememberedWindowWithANote) {
  for (const Case& c : cases()) {
    std::string note;
    // The reason goes to the string behind the pointer and nothing is thrown, so a caller can
    // start with the default size.
    EXPECT_FALSE(read_window_state(c.path, &note).has_value()) << c.path;
    EXPECT_EQ(note, c.path + ": the remembered window is " + c.why + "; the default size is used");
  }
  std::string note;
  EXPECT_FALSE(read_window_state(dir_ / "missing", &note).has_value());
  EXPECT_EQ(note, "");  // never written yet: nothing to say
}

TEST(WindowStateFile, WrittenAndReadBackThroughNewDirectories) {
  test::TempDir dir;
  const std::string path = dir / "state/dimmelborg/window.conf";
  // Neither of the two directories exists yet, so the writer has to create them.
  ASSERT_TRUE(write_window_state(path, {1444, 1083, true}));
  EXPECT_EQ(read_window_state(path), (WindowState{1444, 1083, true}));
  ASSERT_TRUE(write_window_state(path, {640, 480, false}));  // replaces the old one
  EXPECT_EQ(read_window_state(path), (WindowState{640, 480, false}));
  // Nothing but the file is left beside it.
  int files = 0;
  // Counts whatever is in the directory, so a temporary file left behind by the writer would make
  // it two.
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir / "state/dimmelborg"))
    ++files;
  EXPECT_EQ(files, 1);
  // A file in the way of the directory: not written, and no error thrown.
  std::ofstream(dir / "blocker") << "x";
  // The parent is a regular file here, so no directory can be made in its place. The failure comes
  // back as false.
  EXPECT_FALSE(write_window_state(dir / "blocker/window.conf", {640, 480, false}));
}

TEST(WindowStateFile, ADamagedFileIsForgotten) {
  // A width and a height are both needed, 0 is no size, and one bad line spoils the whole file
  // even when the size itself is readable.
  for (const char* text :
       {"", "width = 800\n", "width = 0\nheight = 600\n", "width = 800\nheight = tall\n",
        "width = 800\nheight = 600\nfullscreen = 2\n", "garbage\nwidth = 800\nheight = 600\n"})
    EXPECT_FALSE(parse_window_state(text).has_value()) << text;
  // An unknown name is passed over here, whereas the settings file refuses it. Fullscreen may be
  // missing and then counts as false.
  EXPECT_EQ(parse_window_state("width = 800\nheight = 600\nlater_name = 1\n"),
            (WindowState{800, 600, false}));
  EXPECT_FALSE(read_window_state("/nonexistent/dimmelborg/window.conf").has_value());
  test::TempDir dir;
  // The note is left out in this call: a caller that does not want the reason gets just the empty
  // result.
  EXPECT_FALSE(read_window_state(dir.path().string()).has_value());  // a directory
}

}  // namespace
}  // namespace dim
