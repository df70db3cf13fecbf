// The settings file through the binary, and the manual page kept together with --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e/run.h"

namespace dim::e2e {
namespace {

TEST(SettingsFile, ABadValueStopsTheStartWithTheFileAndLine) {
  Result probe = run({});
  const auto file = probe.dir / "bad.conf";
  std::ofstream(file) << "# settings\nvolume = 40\n\nmonitor = purple\n";
  Result r = run({"--config", file.string(), "--keys", "3\r "});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "dimmelborg: " + file.string() +
                       ":4: monitor: 'purple' is not one of colour, green, amber, white\n");
  EXPECT_TRUE(r.trace.empty());  // the program did not start

  Result missing = run({"--config", (probe.dir / "none.conf").string(), "--keys", "3\r "});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.conf: cannot read"), std::string::npos) << missing.err;
  Result both = run({"--config", file.string(), "--no-config"});
  EXPECT_EQ(both.status, 2);
}

TEST(SettingsFile, ItsPrinterIsUsedUnlessTheCommandLineSaysOtherwise) {
  Result probe = run({});
  const auto from_file = probe.dir / "from-file.txt", from_line = probe.dir / "from-line.txt";
  const auto conf = probe.dir / "my.conf";
  std::ofstream(conf) << "printer = " << from_file.string() << "\nvolume = 0\n";
  const std::string keys = "{Ctrl+PrintScreen}2\r 3\r ";
  Result r = run({"--config", conf.string(), "--keys", keys});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(from_file).find(" Info om spelet:\r\n"), std::string::npos);

  Result over = run({"--config", conf.string(), "--printer", from_line.string(), "--keys", keys});
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_NE(slurp(from_line).find(" Info om spelet:\r\n"), std::string::npos);
  EXPECT_EQ(slurp(from_file), slurp(from_line));  // the file's target got nothing more

  // Headless, the default settings file is not read: a bad one does not matter.
  fs::create_directories(probe.dir / "config/dimmelborg");
  std::ofstream(probe.dir / "config/dimmelborg/dimmelborg.conf") << "volume = loud\n";
  Result headless =
      run({"--keys", "3\r "}, true, {"XDG_CONFIG_HOME=" + (probe.dir / "config").string()});
  EXPECT_EQ(headless.status, 0) << headless.err;
}

// ---- The manual pages and --help.

// A manual page, the help in its language and the headings that part them.
struct Language {
  const char* page;
  std::vector<std::string> env;
  const char* help_keys;  // where --help starts the window's keys
  const char* options;    // the sections of the page
  const char* window_keys;
};
const Language kLanguages[] = {
    {"dist/dimmelborg.6", {"LANGUAGE=en"}, "Keys of the window", "OPTIONS", "WINDOW KEYS"},
    {"dist/dimmelborg.sv.6",
     {"LANGUAGE=sv", "LC_ALL=C.UTF-8"},
     "Fönstrets tangenter",
     "FLAGGOR",
     "FÖNSTRETS TANGENTER"},
};

std::string manual(const Language& l = kLanguages[0]) {
  return slurp(fs::path(DIM_SOURCE_DIR) / l.page);
}

// The lines of the manual page's section NAME, up to the next section.
std::vector<std::string> section(const std::string& page, const std::string& name) {
  std::istringstream in(page);
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + name;
    else if (inside) lines.push_back(line);
  }
  return lines;
}

// What each .TP entry of a section names: the line after .TP, with roff's \- as -.
std::vector<std::string> entries(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::string tag = lines[i + 1];
    for (std::size_t p; (p = tag.find("\\-")) != std::string::npos;) tag.replace(p, 2, "-");
    out.push_back(tag);
  }
  return out;
}

std::set<std::string> matches(const std::string& text, const std::regex& re) {
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    out.insert(it->str());
  return out;
}

TEST(Manual, EveryOptionOfHelpHasItsEntryAndNoOther) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.page);
    Result help = run({"--help"}, false, l.env);
    ASSERT_EQ(help.status, 0);
    const std::string options_part = help.out.substr(0, help.out.find(l.help_keys));
    // The option column: each line that starts with an option, up to the description.
    std::string column;
    std::istringstream in(options_part);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  -", 0) == 0) column += line.substr(2, line.find("  ", 2) - 2) + "\n";
    const std::regex option("--?[a-z][a-z-]*");
    const std::set<std::string> in_help = matches(column, option);
    std::string tags;
    for (const std::string& t : entries(section(manual(l), l.options))) tags += t + "\n";
    const std::set<std::string> in_manual = matches(tags, option);
    EXPECT_EQ(in_help, in_manual);
    EXPECT_GE(in_help.size(), 19u);  // the parse above found them all
  }
}

TEST(Manual, TheWindowKeysAreTheSameInHelpTheManualAndTheReadme) {
  const std::regex chord("Alt\\+[A-Za-z]+");
  std::set<std::string> in_english_help;
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.page);
    Result help = run({"--help"}, false, l.env);
    const std::size_t keys = help.out.find(l.help_keys);
    ASSERT_NE(keys, std::string::npos) << help.out;
    const std::set<std::string> in_help = matches(help.out.substr(keys), chord);
    std::string tags;
    for (const std::string& t : entries(section(manual(l), l.window_keys))) tags += t + "\n";
    EXPECT_EQ(in_help, matches(tags, chord));
    EXPECT_EQ(in_help.size(), 6u);  // the Swedish names its arrows in Swedish
    if (&l == &kLanguages[0]) in_english_help = in_help;
  }
  EXPECT_EQ(in_english_help, (std::set<std::string>{"Alt+Enter", "Alt+Ins", "Alt+Del", "Alt+Up",
                                                    "Alt+Down", "Alt+Home"}));
  const std::string readme = slurp(fs::path(DIM_SOURCE_DIR) / "README.md");
  for (const std::string& k : in_english_help) EXPECT_NE(readme.find(k), std::string::npos) << k;
}

TEST(Manual, NamesTheVersionOfTheProgram) {
  Result version = run({"--version"}, false);
  const std::string v = version.out.substr(0, version.out.find('\n'));  // "dimmelborg X.Y.Z"
  for (const Language& l : kLanguages) {
    std::istringstream in(manual(l));
    std::string line;
    while (std::getline(in, line) && line.rfind(".TH ", 0) != 0) {}
    EXPECT_NE(line.find("\"" + v + "\""), std::string::npos) << l.page << ": " << line;
  }
}

}  // namespace
}  // namespace dim::e2e
