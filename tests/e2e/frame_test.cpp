// The break, pause and printer keys, error reports and the end of the run, through the binary.
#include <gtest/gtest.h>

#include "e2e/run.h"

namespace dim::e2e {
namespace {

const std::string kTitle = "                   Dimmelborg  V.1.1";

std::vector<std::string> rows_of(const json& wait) {
  return wait["screen"].get<std::vector<std::string>>();
}

TEST(Break, DuringTheTitleMusic) {
  Result r = run({"--keys", "{Wait 0.5}{Ctrl+Break}x"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto keys = r.waits("key");
  ASSERT_EQ(keys.size(), 1u);
  auto rows = rows_of(keys[0]);
  EXPECT_EQ(rows[0], kTitle);
  EXPECT_EQ(rows[1], "*Break*");
  EXPECT_EQ(rows[2], "Hit any key to return to system");
  ASSERT_TRUE(r.end());
  EXPECT_EQ((*r.end())["code"], 32781);
  // The music stops at once, in the middle of the first note.
  auto speaker = r.events("speaker");
  ASSERT_FALSE(speaker.empty());
  EXPECT_LT(speaker.back()["t"].get<int>(), 300);
  EXPECT_EQ(r.events("tone").size(), 2u);  // A and the silence after it
  EXPECT_NE(r.err.find("*Break*"), std::string::npos);
}

TEST(Break, WhileAnEntryWaitsAndCtrlC) {
  struct Case {
    std::string keys, row;
  } cases[] = {
      {"{Ctrl+Break}x", "? *Break*"},
      {"12{Ctrl+Break}x", "? 12*Break*"},
      {"12{Left}{Left}{Ctrl+Break}x", "? *Break*"},  // at the cursor, inside the entry
      {"12{Left}{Left}{Ctrl+C}x", "? 12*Break*"},    // behind the entry
  };
  for (const auto& c : cases) {
    Result r = run({"--keys", c.keys});
    EXPECT_EQ(r.status, 0) << c.keys;
    auto keys = r.waits("key");
    ASSERT_EQ(keys.size(), 1u) << c.keys;
    auto rows = rows_of(keys[0]);
    EXPECT_EQ(rows[10], c.row) << c.keys;
    EXPECT_EQ(rows[11], "Hit any key to return to system") << c.keys;
    EXPECT_EQ((*r.end())["code"], 32781);
  }
}

TEST(PauseKey, StopsUntilALetterWhichIsNotTyped) {
  Result r = run({"--keys", "{Wait 0.5}{Ctrl+NumLock}{Shift}{Ctrl}a3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.waits("paused").size(), 3u);  // Shift and Ctrl do not resume
  auto entries = r.events("entry");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0]["text"], "3");
}

TEST(PauseKey, CtrlBreakWhilePausedResumesASecondBreaks) {
  Result r = run({"--keys", "{Wait 0.5}{Pause}{Ctrl+Break}{Wait 0.5}{Ctrl+Break}x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.waits("paused").size(), 1u);
  EXPECT_EQ((*r.end())["code"], 32781);
  // Resumed: the music went on past the first note before the second break.
  EXPECT_GE(r.events("tone").size(), 2u);
}

TEST(Printer, CopySwitchedOnAndOff) {
  Result probe = run({});
  const auto file = probe.dir / "printer.txt";
  Result r =
      run({"--printer", file.string(), "--keys", "{Ctrl+PrintScreen}2\r {Ctrl+PrintScreen}3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string printed = slurp(file);
  EXPECT_NE(printed.find("2\r\n"), std::string::npos);
  EXPECT_NE(printed.find(" Info om spelet:\r\n"), std::string::npos);
  EXPECT_NE(printed.find("tryck space för att komma till menyn\r\n"), std::string::npos);
  EXPECT_NE(printed.find("1.STARTA SPELET\r\n"), std::string::npos);  // the menu shown again
  EXPECT_EQ(printed.find("HEJ"), std::string::npos);                  // switched off by then
  EXPECT_EQ(printed.find(" 3"), std::string::npos);
  EXPECT_GE(r.events("bell").size(), 2u);  // the editor beeps at the key
}

TEST(Printer, PaperHasOneLineEndPerEntryAsTheScreen) {
  Result probe = run({});
  const auto file = probe.dir / "printer.txt";
  Result r = run(
      {"--printer", file.string(), "--keys", "{Ctrl+PrintScreen}x\r2\r {Ctrl+PrintScreen}3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string printed = slurp(file);
  // From the first entry on (the copy starts at the key), row by row as the screen shows them:
  // the rejected entry, the empty row, "Redo from start", the next prompt and entry, and then
  // at once the next screen's first row.
  EXPECT_EQ(printed.rfind("x\r\n\r\nRedo from start\r\n? 2\r\n Info om spelet:\r\n", 0), 0u)
      << printed;
}

TEST(Printer, CtrlPrintScreenWhilePausedLeavesThePause) {
  Result probe = run({});
  const auto file = probe.dir / "printer.txt";
  Result r = run({"--printer", file.string(), "--keys", "{Pause}{Ctrl+PrintScreen}a2\r 3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  // Paused at the prompt: the printer key starts the copy and the pause waits on for the letter,
  // which is not typed.
  EXPECT_EQ(r.waits("paused").size(), 2u);
  ASSERT_FALSE(r.events("entry").empty());
  EXPECT_EQ(r.events("entry")[0]["text"], "2");
  EXPECT_NE(slurp(file).find(" Info om spelet:"), std::string::npos);
}

TEST(Printer, FailuresAreReportedWithTheirLabel) {
  struct Case {
    std::string target, message;
  } cases[] = {
      {"/dev/full", "Out of paper in line 4 of module BRUM100  at address "},
      {"/nonexistent-dimmelborg-dir/printer.txt",
       "Device unavailable in line 4 of module BRUM100  at address "},
  };
  for (const auto& c : cases) {
    Result r = run({"--printer", c.target, "--keys", "{Ctrl+PrintScreen}2\rx"});
    EXPECT_EQ(r.status, 1) << c.target << r.err;
    auto keys = r.waits("key");
    ASSERT_EQ(keys.size(), 1u) << c.target;
    auto rows = rows_of(keys[0]);
    EXPECT_EQ(rows[10], "? 2");
    EXPECT_EQ(rows[11].rfind(c.message, 0), 0u) << rows[11];
    EXPECT_EQ(rows[11].size(), c.message.size() + 9);  // XXXX:XXXX
    EXPECT_EQ(rows[12], "");
    EXPECT_EQ(rows[13], "Hit any key to return to system");
    EXPECT_NE(r.err.find(c.message), std::string::npos);
    EXPECT_NE((*r.end())["code"], 0);
  }
}

TEST(Report, SameAddressInEveryRun) {
  Result a = run({"--printer", "/dev/full", "--keys", "{Ctrl+PrintScreen}2\rx"});
  Result b = run({"--printer", "/dev/full", "--keys", "{Ctrl+PrintScreen}2\rx"});
  EXPECT_EQ(rows_of(a.waits("key")[0])[11], rows_of(b.waits("key")[0])[11]);
}

TEST(NoDisplay, ReportsTheFirstStepAndEnds) {
  // The desktop libraries that SDL loads keep allocations to the end of the process.
  Result r =
      run({"--mute"}, false,
          {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(
      r.err.find(
          "Illegal function call in line No line number in module BRUM100  at address 1A2F:0010"),
      std::string::npos)
      << r.err;
}

TEST(End, LastPictureKeepsTheKeyLabelLine) {
  // Ctrl+T shows the label line at the prompt; the picture taken as the run ends still has it.
  for (const std::string keys : {"{Ctrl+T}3\r ", "{Ctrl+T}{Ctrl+Break}x"}) {
    Result r = run({"--keys", keys});
    ASSERT_EQ(r.status, 0) << keys << r.err;
    const int n = r.screen_count();
    ASSERT_GE(n, 2) << keys;
    const auto last = r.screen(n);
    const auto before = r.screen(n - 1);  // the last key wait
    ASSERT_TRUE(last && before) << keys;
    int lit = 0;
    for (int y = 192; y < 200; ++y)
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(last->at(x, y), before->at(x, y)) << keys << " at " << x << "," << y;
        lit += last->at(x, y) != 0;
      }
    EXPECT_GT(lit, 0) << keys;
  }
}

TEST(End, NormalEndHasNoMessageAndNoWait) {
  Result r = run({"--keys", "3\r "});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.waits("key").empty());
  EXPECT_EQ(r.err.find("Hit any key"), std::string::npos);
  EXPECT_EQ((*r.end())["code"], 0);
}

}  // namespace
}  // namespace dim::e2e
