// The main menu, the info screen and the farewell, through the headless binary.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/run.h"

namespace dim::e2e {
namespace {

// The menu tests start the binary through run() with a string of keys, then check the exit status
// and the screens that the trace recorded at the program's waits. An "entry" wait belongs to a
// typed answer and a "pause" wait to a stop for a key, so a test picks its screen by kind and
// position. The last tests cover bad command lines and repeatable runs. Rows count from 0: this
// table holds rows 0 to 9, and the prompt follows on row 10.
const std::vector<std::string> kMenuRows = {
    "    Välkommen till Dimmelborg V .1.1",
    "",
    "",
    "1.STARTA SPELET",
    "",
    "2.INFO OM SPELET",
    "",
    "3.AVSLUTA SPELET",
    "",
    "        ett spel av Dimmelborgs spelverkstad (c) 2001",
};

// Gives no rows when the run never reached an entry wait, so the caller's size check fails instead
// of front() being called on an empty list.
std::vector<std::string> first_entry_screen(const Result& r) {
  auto w = r.waits("entry");
  return w.empty() ? std::vector<std::string>{}
                   : w.front()["screen"].get<std::vector<std::string>>();
}

TEST(Menu, ShowsItsRowsInBlueAndAsks) {
  Result r = run({"--keys", "3\r "});
  auto rows = first_entry_screen(r);
  ASSERT_EQ(rows.size(), 25u);
  for (std::size_t i = 0; i < kMenuRows.size(); ++i)
    EXPECT_EQ(rows[i], kMenuRows[i]) << "row " << i + 1;
  // The prompt ends in a blank, which the trace drops; once 3 is typed the same row reads "? 3".
  EXPECT_EQ(rows[10], "?");
  // The title music came first; the menu's first entry wait is the first screen picture.
  auto png = r.screen(1);
  ASSERT_TRUE(png);
  EXPECT_GT(png->count(1), 500);  // the menu's text is blue
  // Only colours 0 and 1 may occur anywhere in the picture.
  for (int c = 2; c < 16; ++c) EXPECT_EQ(png->count(c), 0) << "colour " << c;
}

TEST(Menu, AnswerThreeSaysFarewellUnderTheMenu) {
  Result r = run({"--keys", "3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  // The farewell is the last pause of the run, and the final space in the keys ends it.
  auto rows = r.waits("pause").back()["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[0], kMenuRows[0]);
  EXPECT_EQ(rows[10], "? 3");
  EXPECT_EQ(rows[11], "HEJ DÅ, TACK FÖR VISAT INTRESSE!!");
  EXPECT_EQ(rows[12], "");
  // The sentence has 82 characters, so it fills one row of 80 and puts 2 on the next; joining the
  // rows restores it.
  EXPECT_EQ(rows[13] + rows[14],
            "besök gärna www.dimmelborg.example (HELA DOWNLOAD ARKIVET FULLT AV SKABBIGA SPEL!)");
  EXPECT_EQ(rows[17], "eller maila mig på spel@dimmelborg.example");
  EXPECT_EQ(rows[18], "tryck på space");
  ASSERT_TRUE(r.end());
  EXPECT_EQ((*r.end())["code"], 0);
}

TEST(Menu, AnswersThatAreNotOneOrTwoQuit) {
  // The fractions show that an answer is not rounded to a menu number: 1.0000001 is not 1, and 2.5
  // is not 2.
  for (const char* answer : {"0", "4", "-1", "1.5", "2.5", "1.0000001", ""}) {
    Result r = run({"--keys", std::string(answer) + "\r "});
    EXPECT_EQ(r.status, 0) << answer << ": " << r.err;
    auto pauses = r.waits("pause");
    // Exactly one pause means only the farewell came up, since the info screen would have added a
    // pause of its own.
    ASSERT_EQ(pauses.size(), 1u) << answer;
    EXPECT_EQ(pauses[0]["screen"][18], "tryck på space") << answer;
  }
}

TEST(Menu, OneInAnyFormEntersTheHouse) {
  for (const char* answer : {"1", "1.0", "01", "+1", "&H1"}) {
    // No key follows Enter, so status 3 shows the game went on to ask for more.
    Result r = run({"--keys", std::string(answer) + "\r"});
    EXPECT_EQ(r.status, 3) << answer;  // the script runs out at the entrance's prompt
    EXPECT_EQ(r.last_screen()[0], " du befinner dig i den stora mögliga entrén som huset har")
        << answer;
  }
}

TEST(Menu, InfoScreenAndBack) {
  Result r = run({"--keys", "2\r 3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  auto pauses = r.waits("pause");
  ASSERT_GE(pauses.size(), 1u);
  auto info = pauses[0]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(info[0], " Info om spelet:");
  // 80 characters (the 80th a blank, which the trace's rows leave out), then 2 on the next row.
  EXPECT_EQ(info[2],
            "spelet går ut på att hitta nyckeln i det stora fula hus som spelet utspelar sig");
  EXPECT_EQ(characters(info[2]), 79u);
  EXPECT_EQ(info[3], "i!");
  EXPECT_EQ(characters(info[5]), 80u);
  EXPECT_EQ(characters(info[6]), 52u);
  // 132 characters in all, 80 on the first row and 52 on the second.
  EXPECT_EQ(info[5] + info[6],
            "Även om det verkar vara väldigt svårt och relativt omöjligt att klara ut detta spel "
            "så lovar jag "
            "er att det är lättare än ni tror...");
  EXPECT_EQ(info[8], "Tänk logiskt så grejar du det!");
  EXPECT_EQ(info[10], "            http://www.dimmelborg.example  (feta gratis spel till lågpris)");
  EXPECT_EQ(info[12], "tryck space för att komma till menyn");
  // The space that ended the pause is the first key of the menu's prompt.
  auto entries = r.events("entry");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["text"], " 3");
  EXPECT_EQ(entries[1]["result"], 3);
  // The editor waits once per key. Waits 0 and 1 came before the 2 and its Enter, so wait 2 is the
  // first of the second menu.
  auto again = r.waits("entry")[2]["screen"].get<std::vector<std::string>>();
  for (std::size_t i = 0; i < kMenuRows.size(); ++i) EXPECT_EQ(again[i], kMenuRows[i]);
}

TEST(Menu, EnterEndingTheInfoPauseMakesTheMenuReadZero) {
  // The second Enter ends the info pause and is then read again by the menu as an empty answer,
  // which counts as 0 and quits.
  Result r = run({"--keys", "2\r\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  auto entries = r.events("entry");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["text"], "");
  EXPECT_EQ(entries[1]["result"], 0);
  EXPECT_EQ(r.waits("pause").back()["screen"][18], "tryck på space");
}

TEST(Menu, RedoFromStartForWhatIsNotANumber) {
  // Three answers to one menu: not a number, a number too large, and a valid 3.
  Result r = run({"--keys", "abc\r1e39\r3\r "});
  EXPECT_EQ(r.status, 0) << r.err;
  auto entries = r.events("entry");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["result"], "Redo from start");
  EXPECT_EQ(entries[1]["result"], "Overflow");
  auto rows = r.waits("entry").back()["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[10], "? abc");
  EXPECT_EQ(rows[11], "");
  EXPECT_EQ(rows[12], "Redo from start");
  EXPECT_EQ(rows[13], "? 1e39");
  EXPECT_EQ(rows[14], "");
  // An overflow prints two lines on the screen, while the trace's result holds only the first.
  EXPECT_EQ(rows[15], "Overflow");
  EXPECT_EQ(rows[16], "Redo from start");
  EXPECT_EQ(rows[17], "? 3");
}

// clang-format off
TEST(CommandLine, BadOptionsAndScripts) {
  // Unknown options, values that do not fit, an unknown or unclosed key name, and a folder given
  // as the script.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--no-such-option"}, {"--volume", "101"}, {"--scale", "x"}, {"--keys", "{Nope}"}, {"--keys", "{Enter"},
           {"--script", "/"}, {"--headless", "--script", "/"}}) {
    Result r = run(args, false);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("dimmelborg:"), std::string::npos) << args[0];
    // One newline means the whole complaint is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  Result scale = run({"--scale", "two"}, false);
  EXPECT_EQ(scale.err,
            "dimmelborg: --scale: 'two' is not a number (a whole number from 1 to 16); see "
            "dimmelborg --help\n");
  Result v = run({"--version"}, false);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("dimmelborg ", 0), 0u);
}
// clang-format on

TEST(Headless, SameScriptSameRunBitForBit) {
  Result a = run({"--keys", "2\r 3\r "});
  Result b = run({"--keys", "2\r 3\r "});
  EXPECT_EQ(slurp(a.dir / "trace.jsonl"), slurp(b.dir / "trace.jsonl"));
  // Equal counts come first, so the loop over a's pictures leaves out none of b's.
  ASSERT_EQ(a.screen_count(), b.screen_count());
  for (int i = 1; i <= a.screen_count(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", i);
    EXPECT_EQ(slurp(a.dir / "screens" / name), slurp(b.dir / "screens" / name)) << name;
  }
}

}  // namespace
}  // namespace dim::e2e
