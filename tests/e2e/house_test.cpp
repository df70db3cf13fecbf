// The house: every edge of its scene graph, its deaths and its fridges, through the headless
// binary.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "e2e/run.h"

namespace dim::e2e {
namespace {

// The first row each location shows.
const std::map<std::string, std::string> kFirstRow = {
    {"Entrance", " du befinner dig i den stora mögliga entrén som huset har"},
    {"UpperFloor", "Du befinner dig nu på övervåningen och det finns två vägar att ta"},
    {"DiningHall", " du befinner dig nu i matsalen"},
    {"Cellar", "du befinner dig i källaren"},
    {"CorridorEnd", " du befinner dig i slutet av korridoren"},
    {"Kitchen", "du befinner dig i det blankpolerade köket"},
    {"Fridge", "i kylen finns följande"},
    {"Attic", "Du går upp för trappan och kommer upp till vinden...det luktar ruttna ägg"},
    {"DustyRoom", "du öppnar sakta dörren, den går upp med ett knak..."},
    {"FloorHole",
     "du går rakt fram och hittar ett hemligt hål i golvet som förmodligen leder ner t"},
    {"AtticByHole",
     "du kommer upp på vinden och kommer på att du kanske glömt något i köket...men me"},
    {"SecondKitchen", "du befinner dig i köket"},
    {"KeyFridge", "du öppnar kylen"},
};

// The answers after the menu's 1 that lead to each location.
const std::map<std::string, std::vector<std::string>> kRoute = {
    {"Entrance", {}},
    {"UpperFloor", {"1"}},
    {"DiningHall", {"2"}},
    {"Cellar", {"3"}},
    {"CorridorEnd", {"1", "2"}},
    {"Kitchen", {"2", "2"}},
    {"Fridge", {"2", "2", "2"}},
    {"Attic", {"1", "2", "2"}},
    {"DustyRoom", {"2", "2", "3"}},
    {"FloorHole", {"1", "2", "2", "2"}},
    {"AtticByHole", {"2", "2", "3", "2"}},
    {"SecondKitchen", {"2", "2", "3", "2", "1"}},
    {"KeyFridge", {"2", "2", "3", "2", "1", "3"}},
};

std::string script_to(const std::string& scene, const std::string& answer) {
  std::string keys = "1\r";
  for (const auto& a : kRoute.at(scene)) keys += a + "\r";
  return keys + answer + "\r";
}

struct Edge {
  std::string from, answer, to;  // to: a location, or "end" for the end of the program at once
};

// How a failure names the edge: Entrance --1--> Cellar ("" for Enter alone).
void PrintTo(const Edge& e, std::ostream* os) {
  *os << e.from << " --" << (e.answer.empty() ? "Enter" : e.answer) << "--> " << e.to;
}

class HouseEdges : public testing::TestWithParam<Edge> {};

TEST_P(HouseEdges, LeadWhereTheyShould) {
  const Edge& e = GetParam();
  Result r = run({"--keys", script_to(e.from, e.answer)});
  if (e.to == "end") {
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.end());
    EXPECT_EQ((*r.end())["code"], 0);
    // Nothing more is printed: the last screen is the scene with its answer.
    EXPECT_EQ(r.last_screen()[0], kFirstRow.at(e.from));
    EXPECT_TRUE(r.waits("pause").empty());
  } else {
    EXPECT_EQ(r.status, 3) << r.err;  // the script runs out at the next prompt
    EXPECT_EQ(r.last_screen()[0], kFirstRow.at(e.to));
    EXPECT_EQ(r.waits("entry").back()["for"], "entry");
  }
}

// clang-format off: one row of edges for each scene
INSTANTIATE_TEST_SUITE_P(
    Graph, HouseEdges,
    testing::Values(
        Edge{"Entrance", "1", "UpperFloor"}, Edge{"Entrance", "2", "DiningHall"},
        Edge{"Entrance", "3", "Cellar"}, Edge{"Entrance", "0", "UpperFloor"},
        Edge{"Entrance", "4", "UpperFloor"}, Edge{"Entrance", "2.5", "UpperFloor"},
        Edge{"Entrance", "", "UpperFloor"}, Edge{"UpperFloor", "1", "Entrance"},
        Edge{"UpperFloor", "2", "CorridorEnd"}, Edge{"UpperFloor", "3", "end"},
        Edge{"DiningHall", "1", "Entrance"}, Edge{"DiningHall", "2", "Kitchen"},
        Edge{"DiningHall", "0", "end"}, Edge{"Cellar", "2", "Entrance"}, Edge{"Cellar", "4", "end"},
        Edge{"CorridorEnd", "1", "UpperFloor"}, Edge{"CorridorEnd", "2", "Attic"},
        Edge{"CorridorEnd", "1.5", "end"}, Edge{"Kitchen", "1", "Entrance"},
        Edge{"Kitchen", "2", "Fridge"}, Edge{"Kitchen", "3", "DustyRoom"},
        Edge{"Kitchen", "4", "end"}, Edge{"Kitchen", "", "end"}, Edge{"Attic", "1", "CorridorEnd"},
        Edge{"Attic", "2", "FloorHole"}, Edge{"Attic", "0", "end"},
        Edge{"DustyRoom", "1", "Kitchen"}, Edge{"DustyRoom", "2", "AtticByHole"},
        Edge{"DustyRoom", "3", "end"}, Edge{"FloorHole", "1", "Attic"},
        Edge{"FloorHole", "2", "Kitchen"}, Edge{"FloorHole", "4", "end"},
        Edge{"AtticByHole", "1", "SecondKitchen"}, Edge{"AtticByHole", "2", "FloorHole"},
        Edge{"AtticByHole", "0", "end"}, Edge{"SecondKitchen", "1", "DustyRoom"},
        Edge{"SecondKitchen", "2", "DiningHall"}, Edge{"SecondKitchen", "3", "KeyFridge"},
        Edge{"SecondKitchen", "0", "KeyFridge"}, Edge{"SecondKitchen", "4", "KeyFridge"},
        Edge{"KeyFridge", "3", "end"}, Edge{"KeyFridge", "1.5", "end"}),
    [](const testing::TestParamInfo<Edge>& i) {
      std::string n = i.param.from + "_" + i.param.answer + "_" + i.param.to;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });
// clang-format on

// The time a pause lasted, in pause ticks (32 player ticks): from its wait to the program's next
// wait or its end (the music of the title may still sound in between).
double pause_ticks(const Result& r, std::size_t pause_index) {
  const auto& trace = r.trace;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i]["ev"] != "wait" || trace[i]["for"] != "pause" || seen++ != pause_index) continue;
    for (std::size_t j = i + 1; j < trace.size(); ++j)
      if (trace[j]["ev"] == "wait" || trace[j]["ev"] == "end")
        return (trace[j]["t"].get<double>() - trace[i]["t"].get<double>()) / 32.0;
  }
  return -1;
}

TEST(Deaths, Darkness) {
  // Into the dark cellar; the timed pauses run out, then a key ends the wait on the empty screen.
  Result r = run({"--keys", "1\r3\r1\r{Wait 6}x"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto pauses = r.waits("pause");
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses[0]["screen"][0], "du försöker att lokalisera vart du är , men det går inte...");
  EXPECT_EQ(pauses[1]["screen"][1], "..en kall hand drar in dig i ett hörn...");
  const double two = pause_ticks(r, 0), three = pause_ticks(r, 1);
  EXPECT_GT(two, 35);
  EXPECT_LE(two, 36);
  EXPECT_GT(three, 54);
  EXPECT_LE(three, 55);
  // The bell after the three seconds, then the empty screen.
  auto bells = r.events("bell");
  ASSERT_EQ(bells.size(), 1u);
  EXPECT_GE(bells[0]["t"], pauses[1]["t"]);
  EXPECT_LE(bells[0]["t"], pauses[2]["t"]);
  for (const auto& row : pauses[2]["screen"]) EXPECT_EQ(row, "");
  // GAME OVER alone on a cleared screen, then the end at once.
  auto last = r.screen(r.screen_count());
  ASSERT_TRUE(last);
  int ink_rows = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (last->at(x, y)) {
        EXPECT_LT(y, 8);
        EXPECT_LT(x, 9 * 8);
        ++ink_rows;
      }
  EXPECT_GT(ink_rows, 0);
  EXPECT_EQ((*r.end())["code"], 0);
}

TEST(Deaths, DarknessFromTheFridge) {
  for (const char* answer : {"0", "3"}) {
    Result r = run({"--keys", script_to("Fridge", answer) + "{Wait 6}x"});
    EXPECT_EQ(r.status, 0) << answer;
    auto pauses = r.waits("pause");
    ASSERT_EQ(pauses.size(), 3u) << answer;
    EXPECT_EQ(pauses[0]["screen"][0],
              "du försöker att lokalisera vart du är , men det går inte...");
  }
}

TEST(Deaths, MilkDeath) {
  Result r = run({"--keys", script_to("Fridge", "2") + "{Wait 2}x"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto pauses = r.waits("pause");
  ASSERT_EQ(pauses.size(), 2u);
  auto rows = pauses[0]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[0], "i kylen finns följande");
  EXPECT_EQ(rows[3], "vad vill du ta 2");  // the fridge prompt has no "? "
  EXPECT_EQ(rows[4], "ahh...slurp...");
  EXPECT_GT(pause_ticks(r, 0), 17);
  EXPECT_LE(pause_ticks(r, 0), 18);
  rows = pauses[1]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[5], "AAArrGGGhhHH....mjölken smakar helvete");
  EXPECT_TRUE(r.events("bell").empty());
  // The last screen: its line, an empty line and GAME OVER on a cleared screen (rows 1 to 3).
  auto last = r.screen(r.screen_count());
  ASSERT_TRUE(last);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (last->at(x, y)) {
        EXPECT_TRUE(y < 8 || (y >= 16 && y < 24)) << x << "," << y;
      }
}

TEST(Deaths, CheeseDeath) {
  Result r = run({"--keys", script_to("Attic", "3") + "{Wait 2}x"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto pauses = r.waits("pause");
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0]["screen"][0], "mmm...lite god ost kultur...");
  auto rows = pauses[1]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[1], "...argghhh...");
  EXPECT_EQ(rows[2], "du dör den fruktade ost döden!");
  EXPECT_EQ(rows[3], "     GAME OVER");
  EXPECT_GT(pause_ticks(r, 0), 17);
  EXPECT_LE(pause_ticks(r, 0), 18);
}

TEST(Deaths, SourMilkDeath) {
  Result r = run({"--keys", script_to("KeyFridge", "1") + "{Wait 3}x"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto pauses = r.waits("pause");
  ASSERT_EQ(pauses.size(), 2u);
  auto rows = pauses[0]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[0], "du dör en jobbig död när den gammla mjölken fräter i din mage");
  EXPECT_EQ(rows[1], "aAAAaaAArrGGGghh....");
  auto bells = r.events("bell");
  ASSERT_EQ(bells.size(), 1u);
  EXPECT_LE(bells[0]["t"], pauses[0]["t"]);
  EXPECT_GT(pause_ticks(r, 0), 35);
  EXPECT_LE(pause_ticks(r, 0), 36);
  rows = pauses[1]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[2], "Game over");
  EXPECT_EQ(rows[3], "          besök gärna http://www.dimmelborg.example (feta spel, GRATIS)");
  // Ends on a cleared screen.
  auto last = r.screen(r.screen_count());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->count(0), 640 * 200);
}

TEST(Fridge, TheCheeseTwiceChangesNothing) {
  Result r = run({"--keys", script_to("Fridge", "1") + " 2\r1\r 4\r"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto pauses = r.waits("pause");
  ASSERT_EQ(pauses.size(), 2u);
  for (const auto& p : pauses) {
    EXPECT_EQ(p["screen"][4], "du har nu en ost");
    EXPECT_EQ(p["screen"][5], "tryck space för att återvända till köket");
  }
  // The space that ended each pause leads the next entry of the kitchen.
  auto entries = r.events("entry");
  EXPECT_EQ(entries[entries.size() - 3]["text"], " 2");
  EXPECT_EQ(entries.back()["text"], " 4");
  EXPECT_EQ(r.last_screen()[0], kFirstRow.at("Kitchen"));
}

TEST(Fridge, EnterEndingTheCheesePauseEndsTheGame) {
  Result r = run({"--keys", script_to("Fridge", "1") + "\r"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto entries = r.events("entry");
  EXPECT_EQ(entries.back()["text"], "");
  EXPECT_EQ(entries.back()["result"], 0);
}

TEST(KeyFridge, ReachedInSevenAnswers) {
  Result r = run({"--keys", script_to("KeyFridge", "2")});
  EXPECT_EQ(r.status, 3);  // waits for the key after " tryck space"
  auto rows = r.last_screen();
  EXPECT_EQ(rows[0], "du öppnar kylen");
  EXPECT_EQ(rows[3], "2. EN NYCKEL!!!");
  EXPECT_EQ(rows[4], "? 2");
  EXPECT_EQ(rows[5], " tryck space");
  EXPECT_EQ(r.waits("pause").size(), 1u);
  EXPECT_EQ(r.events("entry").size(), 8u);  // the menu and seven answers
}

}  // namespace
}  // namespace dim::e2e
