// The layout of the game's program: the order of the scenes, the label table, where branches end.
#include <gtest/gtest.h>

#include "game/game.h"

namespace dim {
namespace {

TEST(Program, LabelTableInProgramTextOrder) {
  const Program& p = the_program();
  std::vector<int> numbers;
  for (const Label& l : p.labels) numbers.push_back(l.number);
  EXPECT_EQ(numbers,
            (std::vector<int>{4, 3, 2, 1, 10, 20, 30, 40, 50, 9, 60, 70, 80, 90, 100, 110, 120}));
  // The title stands before the first label; every label starts where its scene starts.
  EXPECT_GT(p.labels.front().position, 0u);
  EXPECT_EQ(p.labels.front().position, p.start_of(SceneId::Menu));
  EXPECT_EQ(p.labels.back().position, p.start_of(SceneId::KeyFridge));
  for (std::size_t i = 1; i < p.labels.size(); ++i)
    EXPECT_LT(p.labels[i - 1].position, p.labels[i].position);
}

TEST(Program, PromptsAreTestedAgainstOneTwoThreeInOrder) {
  for (const Scene& scene : program_scenes()) {
    int expected = 1;
    const Step* prompt = nullptr;
    for (const Step& s : scene.steps) {
      if (s.op == Op::AskNumber) prompt = &s;
      if (s.op != Op::Test) continue;
      ASSERT_TRUE(prompt) << scene.name;
      EXPECT_EQ(s.number, expected++) << scene.name;
      EXPECT_EQ(s.choice, prompt->choice) << scene.name;  // tests the answer it just got
    }
  }
}

TEST(Program, BranchesEndWhereTheirStepsEnd) {
  const Program& p = the_program();
  // KeyFridge: ask, test 1 with the sour milk (10 steps), test 2 with the victory (27), the end.
  std::size_t at = p.start_of(SceneId::KeyFridge) + 5;
  ASSERT_EQ(p.lines[at].step->op, Op::AskNumber);
  ASSERT_EQ(p.lines[at + 1].step->op, Op::Test);
  EXPECT_EQ(p.lines[at + 1].after_branch, at + 12);
  ASSERT_EQ(p.lines[at + 12].step->op, Op::Test);
  EXPECT_EQ(p.lines[at + 12].after_branch, at + 40);
  EXPECT_EQ(p.lines[at + 40].step->op, Op::EndProgram);
  EXPECT_EQ(p.lines.size(), at + 41);
  // Fridge falls through past its milk into the dark.
  EXPECT_EQ(p.lines[p.start_of(SceneId::Darkness) - 1].step->op, Op::EndProgram);
}

TEST(Program, SharedAnswerVariables) {
  auto choice_of = [](SceneId id) {
    for (const Scene& s : program_scenes())
      if (s.id == id)
        for (const Step& st : s.steps)
          if (st.op == Op::AskNumber) return st.choice;
    return Choice::Count;
  };
  EXPECT_EQ(choice_of(SceneId::UpperFloor), choice_of(SceneId::KeyFridge));
  EXPECT_EQ(choice_of(SceneId::DiningHall), choice_of(SceneId::FloorHole));
  EXPECT_EQ(choice_of(SceneId::Kitchen), choice_of(SceneId::SecondKitchen));
  EXPECT_NE(choice_of(SceneId::Entrance), choice_of(SceneId::Kitchen));
}

}  // namespace
}  // namespace dim
