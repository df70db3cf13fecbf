/*
 * Runs the command line parser on made-up arguments and checks the status it returns, the text it
 * writes to its two streams and the options it fills in. The tests share one helper, which puts
 * the program name in front, calls the parser and hands back all the results together. An empty
 * status means that the program may go on, while a number ends it with that exit status. Error
 * messages are compared whole, so a change of wording in the parser has to be made here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dim {
namespace {

// The status is empty after a usable command line, 0 after --help and kBadCommandLine after an
// error. The two texts are kept apart so that a test can tell which stream was written to.
struct Parsed {
  std::optional<int> status;
  std::string out, err;
  CommandLine cl;
};

// Takes the list by value because it inserts the program name as argv[0]. The array has no null
// pointer after its last entry, so the parser has to go by the count.
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dimmelborg");
  Parsed p;
  std::ostringstream out, err;
  p.status = parse_command_line(static_cast<int>(args.size()), args.data(), p.cl, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(Help, IsLaidOutForAReaderIn79Columns) {
  const Parsed help = parse({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(parse({"-h"}).out, help.out);
  std::istringstream in(help.out);
  // The size counts bytes and leaves out the newline, which getline removes.
  for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 79u) << line;
  // The library's own notation has no place in it.
  for (const char* notation : {"Excludes", "TEXT:", "INT", "{false}", "=auto", "[1 - 16]"})
    EXPECT_EQ(help.out.find(notation), std::string::npos) << notation;
  // Each group, in order, then the keys and the exit statuses.
  std::size_t at = 0;
  for (const char* heading :
       {"\nPlaying:\n", "\nSound:\n", "\nWindow:\n", "\nRecording and scripts:\n",
        "\nKeys of the window", "\nExit status:\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "}) {
    // Each search starts where the last heading was found, so a heading that stands too early is
    // not found. A missing one leaves the start where it was, and the later headings are still
    // checked.
    const std::size_t found = help.out.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading;
    if (found != std::string::npos) at = found;
  }
  for (const char* option :
       {"  --text[=FORM] ", "  --printer PATH ", "  --config FILE ", "  --volume N ",
        "  --scale N ", "  --monitor KIND ", "  --keys TEXT ", "  --script FILE ",
        "  --screens DIR ", "  --trace FILE ", "  --wav FILE "})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// clang-format off
TEST(CommandLine, EachErrorSaysWhatTheOptionWantedAndPointsToHelp) {
  // An error wins over --version, a number too large for an int is reported as out of range, and
  // -1 after --volume is read as its value, not as another option.
  const struct { std::vector<const char*> args; const char* message; } cases[] = {
      {{"--scale", "two"},         "--scale: 'two' is not a number (a whole number from 1 to 16)"},
      {{"--scale", "17"},          "--scale: '17' is not from 1 to 16"},
      {{"--scale=0x3"},            "--scale: '0x3' is not a number (a whole number from 1 to 16)"},
      {{"--volume", "0x32"},       "--volume: '0x32' is not a number (a whole number from 0 to 100)"},
      {{"--volume", "-1"},         "--volume: '-1' is not from 0 to 100"},
      {{"--volume", "99999999999"}, "--volume: '99999999999' is not from 0 to 100"},
      {{"--volume"},               "--volume: wants a whole number from 0 to 100"},
      {{"--monitor", "red"},       "--monitor: wants colour, green, amber or white, not 'red'"},
      {{"--text=bad"},             "--text: wants screen, lines or lines,ff, not 'bad'"},
      {{"--trace"},                "--trace: wants a FILE, or - for standard error"},
      {{"--screens"},              "--screens: wants a DIR for the pictures"},
      {{"--scale", "2", "--scale", "3"}, "--scale: give it once"},
      {{"--mute=maybe"},           "--mute: takes no value"},
      {{"--no-such-option"},       "--no-such-option: no such option"},
      {{"extra"},                  "'extra': the program takes options only"},
      {{"--keys", "a", "--script", "f"}, "--keys and --script: give one of them, not both"},
      {{"--no-config", "--config", "f"}, "--config and --no-config: give one of them, not both"},
      {{"--text", "--headless"},   "--headless and --text: give one of them, not both"},
      {{"--speak", "--headless"},  "--speak: needs --text, not --headless"},
      {{"--version", "--scale", "x"}, "--scale: 'x' is not a number (a whole number from 1 to 16)"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.status, kBadCommandLine) << c.message;
    // The comparison covers the program name in front and the pointer to --help behind, so one
    // fault gives one line and nothing more.
    EXPECT_EQ(p.err, std::string("dimmelborg: ") + c.message + "; see dimmelborg --help\n");
    EXPECT_EQ(p.out, "");
  }
}
// clang-format on

TEST(CommandLine, TheValuesOfEachOptionAreReadAsBefore) {
  const Parsed p = parse({"--scale", "16", "--volume=0", "--monitor", "color", "--mute=yes",
                          "--no-fullscreen", "--text=lines,ff", "--printer", "-"});
  // This tests whether there is a status, not its number: a status of 0, such as --help gives,
  // would fail here too.
  ASSERT_FALSE(p.status) << p.err;
  EXPECT_EQ(p.cl.window.scale, 16);
  EXPECT_EQ(p.cl.machine.volume, 0);
  EXPECT_EQ(p.cl.window.monitor, Monitor::Colour);
  EXPECT_TRUE(p.cl.machine.mute);
  EXPECT_FALSE(p.cl.window.fullscreen);
  EXPECT_TRUE(p.cl.text);
  // One value sets two fields: "lines,ff" gives the form Lines and also turns the form feed on.
  EXPECT_EQ(p.cl.text_form, TextForm::Lines);
  EXPECT_TRUE(p.cl.form_feed);
  // These flags record that an option was named, whatever its value: fullscreen counts as given
  // although it was switched off.
  EXPECT_TRUE(p.cl.given.scale && p.cl.given.volume && p.cl.given.monitor && p.cl.given.mute &&
              p.cl.given.fullscreen && p.cl.given.printer);

  // The form of --text comes only after an equals sign, so the --scale that follows is read as an
  // option of its own.
  const Parsed bare = parse({"--text", "--scale", "+1"});
  ASSERT_FALSE(bare.status) << bare.err;
  EXPECT_TRUE(bare.cl.text);
  EXPECT_FALSE(bare.cl.text_form.has_value());  // screen or lines, by standard output
  EXPECT_EQ(bare.cl.window.scale, 1);
  EXPECT_FALSE(bare.cl.given.volume);
}

TEST(CommandLine, AHugeArgumentIsCutInTheMessage) {
  const std::string huge(130 * 1024, '7');
  // The limit counts characters, not bytes. The 59 letters and the two-byte å make 60 characters
  // in 61 bytes; the ä is replaced by the ellipsis and no character is split.
  const std::string swedish = std::string(59, 'a') + "\xC3\xA5\xC3\xA4";  // å at 60, ä at 61
  const std::string cut = std::string(60, '7') + "\xE2\x80\xA6";
  // The 60 characters include what stands before the digits: "--" leaves room for 58 of them, "{"
  // for 59 and "{Wait " for 54.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--volume", huge}, "--volume: '" + cut + "' is not from 0 to 100"},
      {{"--monitor", huge}, "--monitor: wants colour, green, amber or white, not '" + cut + "'"},
      {{"--monitor", swedish},
       "--monitor: wants colour, green, amber or white, not '" + std::string(59, 'a') +
           "\xC3\xA5\xE2\x80\xA6'"},
      {{huge}, "'" + cut + "': the program takes options only"},
      {{"--" + huge}, "--" + std::string(58, '7') + "\xE2\x80\xA6: no such option"},
      {{"--keys", "{" + huge + "}"},
       "--keys: key script: unknown key \"{" + std::string(59, '7') + "\xE2\x80\xA6\""},
      {{"--keys", "{Wait " + huge + "}"},
       "--keys: key script: bad time in \"{Wait " + std::string(54, '7') +
           "\xE2\x80\xA6\" (seconds, such as 2 or 0.5)"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args;
    // The pointers borrow from the strings of the table, which outlive the call.
    for (const std::string& a : c.args) args.push_back(a.c_str());
    const Parsed p = parse(args);
    EXPECT_EQ(p.status, kBadCommandLine);
    EXPECT_EQ(p.err, "dimmelborg: " + c.message + "; see dimmelborg --help\n");
  }
}

}  // namespace
}  // namespace dim
