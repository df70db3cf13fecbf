// The whole game won, end to end, with one key script from the start to the end.
#include <gtest/gtest.h>

#include "e2e/run.h"

namespace dim::e2e {
namespace {

// Menu 1, then the seven answers to the key; a key after " tryck space", one at the end.
const std::string kWinning = "1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x";

struct Tone {
  int t, kind, ticks, divisor;
};

std::vector<Tone> tones(const Result& r) {
  std::vector<Tone> v;
  for (const auto& e : r.events("tone"))
    v.push_back(
        {e["t"].get<int>(), e["kind"].get<int>(), e["ticks"].get<int>(), e["divisor"].get<int>()});
  return v;
}

// Entries follow each other without a gap.
void expect_contiguous(const std::vector<Tone>& v, std::size_t from, std::size_t to) {
  for (std::size_t i = from + 1; i < to; ++i)
    EXPECT_EQ(v[i].t, v[i - 1].t + v[i - 1].ticks) << "entry " << i;
}

TEST(Victory, TheWinningRun) {
  Result r = run({"--keys", kWinning});
  ASSERT_EQ(r.status, 0) << r.err;

  // The title and the credit over the jingle, A B C A B C without a break.
  auto music = r.waits("music");
  ASSERT_GE(music.size(), 2u);
  EXPECT_EQ(music[0]["screen"][0], "                   Dimmelborg  V.1.1");
  EXPECT_EQ(music[1]["screen"][0], "                    ett spel av Dimmelborgs spelverkstad");
  EXPECT_EQ(music[1]["screen"][1], "                                (c) 2001");
  auto v = tones(r);
  ASSERT_EQ(v.size(), 12u + 98u);
  const int jingle[] = {677, 18, 603, 18, 1139, 18};
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(v[i].divisor, jingle[i % 6]) << i;
    EXPECT_EQ(v[i].ticks, i % 2 ? 37 : 262) << i;
  }
  expect_contiguous(v, 0, 12);
  EXPECT_EQ(v[11].t + v[11].ticks - v[0].t, 1794);

  // The key, drawn in blue during the two-second pause.
  auto pauses = r.waits("pause");
  ASSERT_EQ(pauses.size(), 3u);  // " tryck space", the key picture, the last key
  int shot = 0;
  for (std::size_t i = 0, key_waits = 0; i < r.trace.size(); ++i) {
    const auto& e = r.trace[i];
    if (e["ev"] != "wait" || e["for"] == "music") continue;
    ++key_waits;
    if (e == pauses[1]) shot = static_cast<int>(key_waits);
  }
  auto key = r.screen(shot);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->count(1), 878);
  EXPECT_EQ(key->count(1) + key->count(0), 640 * 200);
  EXPECT_EQ(key->at(320, 100), 1);
  EXPECT_EQ(key->at(146, 80), 1);
  EXPECT_EQ(key->at(430, 100), 1);
  for (const auto& row : pauses[1]["screen"]) EXPECT_EQ(row, "");

  // The congratulation in red on a cleared screen.
  auto rows = pauses[2]["screen"].get<std::vector<std::string>>();
  EXPECT_EQ(rows[0], "GRATTIS DU HAR HITTAT NYCKELN SOM FÖR DIG UT UR DET HÄR JÄKLA HUSET!!!!");
  EXPECT_EQ(rows[1], "DU ÄR EN SÅ BRA SPELARE ATT DU FÅR ADRESSEN TILL DEN ALMÄNT OKÄNDA SIDAN");
  EXPECT_EQ(rows[2],
            "jag lovar dig att du fan är värld en belöning , hade jag haft pengar så skulle");
  EXPECT_EQ(rows[4], "du fan få en dator med 800 gigs hårddisk av mig...");
  EXPECT_EQ(rows[8], "http://www.dimmelborg.example");
  EXPECT_EQ(rows[9], "                        där finns alla spel som jag har gjort!");
  auto red = r.screen(shot + 1);
  ASSERT_TRUE(red);
  EXPECT_GT(red->count(4), 1000);
  EXPECT_EQ(red->count(4) + red->count(0), 640 * 200);

  // The scale through seven octaves: 49 notes, 73 ticks each, without a break.
  const int scale[7][7] = {{18356, 16344, 14550, 13714, 12175, 10847, 9700},
                           {9108, 8116, 7231, 6818, 6087, 5423, 4830},
                           {4554, 4058, 3615, 3418, 3043, 2711, 2415},
                           {2281, 2032, 1810, 1706, 1521, 1355, 1207},
                           {1139, 1015, 904, 854, 760, 677, 603},
                           {570, 507, 452, 427, 380, 338, 301},
                           {285, 253, 226, 213, 190, 169, 150}};
  for (std::size_t n = 0; n < 49; ++n) {
    const Tone& note = v[12 + 2 * n];
    const Tone& rest = v[13 + 2 * n];
    EXPECT_EQ(note.divisor, scale[n / 7][n % 7]) << n;
    EXPECT_EQ(note.ticks, 64) << n;
    EXPECT_EQ(rest.ticks, 9) << n;
    EXPECT_EQ(rest.kind, 0) << n;
  }
  expect_contiguous(v, 12, v.size());
  EXPECT_EQ(v.back().t + v.back().ticks - v[12].t, 3577);

  // The last wait for a key, then a normal end.
  EXPECT_EQ(r.trace.back()["ev"], "end");
  EXPECT_EQ(r.trace.back()["code"], 0);
}

}  // namespace
}  // namespace dim::e2e
