// Spawn points in turns: the points that are behind the furthest one go first, the lightest of
// them first; when every point has caught up, the lightest opens the next turn.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "match/SpawnerPosition.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace {

// Weight and iteration default to 0, so a case spells them out where they matter. A point may take
// several kinds.
struct PointSpec {
  std::vector<std::string> kinds;
  int weight = 0;
  int iteration = 0;
};

// One choice scenario. The length of expected also sets how many times the director is asked, so a
// case that expects no point still needs one entry, the -1.
struct ChoiceCase {
  const char* name;
  std::vector<PointSpec> points;
  std::string kind;
  std::vector<int> expected;    // indices of the points chosen, in turn; -1: none
  std::vector<int> iterations;  // each point's Iteration afterwards
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class SpawnPointChoiceTest : public testsupport::EngineTest, public ::testing::WithParamInterface<ChoiceCase> {
 protected:
  SpawnPointChoiceTest() { director = engine::GameObject::Create("Director")->AddComponent<AtackWavesManager>(); }
  // The point is not handed to the director. It becomes known by being enabled, so creating it is
  // enough for GetSpawnerPosition to consider it.
  SpawnerPosition* AddPoint(const PointSpec& spec) {
    auto* point = engine::GameObject::Create("point")->AddComponent<SpawnerPosition>();
    point->Units = spec.kinds;
    point->Weight = spec.weight;
    point->Iteration = spec.iteration;
    return point;
  }
  // A null choice also gives -1, because the list holds no null pointers. That is how "no point"
  // shows up in the expected indices.
  int IndexOf(const std::vector<SpawnerPosition*>& points, const SpawnerPosition* chosen) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (points[i] == chosen) return static_cast<int>(i);
    }
    return -1;
  }
  AtackWavesManager* director = nullptr;
};

TEST_P(SpawnPointChoiceTest, ChoosesInTurns) {
  const ChoiceCase& c = GetParam();
  std::vector<SpawnerPosition*> points;
  for (const PointSpec& spec : c.points) points.push_back(AddPoint(spec));
  std::vector<int> chosen;
  // The calls build on each other: each choice moves the chosen point's Iteration, which decides
  // the next one.
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    chosen.push_back(IndexOf(points, director->GetSpawnerPosition(c.kind)));
  }
  EXPECT_EQ(chosen, c.expected);
  std::vector<int> iterations;
  for (const SpawnerPosition* point : points) iterations.push_back(point->Iteration);
  EXPECT_EQ(iterations, c.iterations);
}

// The fourth case shows the turn arithmetic. Iterations start at 3, 0, 1 and weights are 0, 7, 9.
// Points 1 and 2 are behind 3, so the lighter point 1 goes first and jumps to 3, then point 2 does
// the same. With all at 3, the lightest, point 0, opens turn 4, and point 1 follows it. The end
// state is 4, 4, 3: catching up goes straight to the furthest turn, not one step at a time.
INSTANTIATE_TEST_SUITE_P(
    SpawnPoints, SpawnPointChoiceTest,
    ::testing::Values(
        // Equal turns: the lighter point first; then the heavier one, which is behind.
        ChoiceCase{"LighterFirstThenTheOneBehind",
                   {{{"SIMPLE_ZOMBIE"}, 1}, {{"SIMPLE_ZOMBIE"}, 2}},
                   "SIMPLE_ZOMBIE",
                   {0, 1, 0, 1, 0},
                   {3, 2}},
        ChoiceCase{"OnlyPointsThatTakeTheKind",
                   {{{"FAST_ZOMBIE"}, 0}, {{"SIMPLE_ZOMBIE", "FAST_ZOMBIE"}, 5}, {{"SIMPLE_ZOMBIE"}, 9}},
                   "SIMPLE_ZOMBIE",
                   {1, 2, 1},
                   {0, 2, 1}},
        ChoiceCase{
            "KindsAreMatchedExactly", {{{"simple_zombie"}, 0}, {{"SIMPLE_ZOMBIE "}, 0}}, "SIMPLE_ZOMBIE", {-1}, {0, 0}},
        // A point that the scene started further on waits until the others have caught up.
        ChoiceCase{"ThoseBehindCatchUpFirst",
                   {{{"SOLDIER"}, 0, 3}, {{"SOLDIER"}, 7, 0}, {{"SOLDIER"}, 9, 1}},
                   "SOLDIER",
                   {1, 2, 0, 1},
                   {4, 4, 3}},
        ChoiceCase{"NoPointNoChoice", {}, "SOLDIER", {-1}, {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

class SpawnerPositionTest : public testsupport::EngineTest {
 protected:
  SpawnerPositionTest() { director = engine::GameObject::Create("Director")->AddComponent<AtackWavesManager>(); }
  // These points take the same kind, so weight and turn alone decide between them.
  SpawnerPosition* AddPoint(int weight) {
    auto* point = engine::GameObject::Create("point")->AddComponent<SpawnerPosition>();
    point->Units = {"SIMPLE_ZOMBIE"};
    point->Weight = weight;
    return point;
  }
  AtackWavesManager* director = nullptr;
};

// Equal weights leave the order inside a turn open. If each point is equally likely to open a
// turn, the chance that one of them opens none of the 60 is about one in ten billion, so a fair
// choice practically cannot fail here.
TEST_F(SpawnerPositionTest, TiesGoAtRandomButEveryPointOncePerTurn) {
  std::vector<SpawnerPosition*> points{AddPoint(0), AddPoint(0), AddPoint(0)};
  std::map<SpawnerPosition*, int> firstOfTurn;
  for (int turn = 0; turn < 60; ++turn) {
    std::map<SpawnerPosition*, int> picks;
    SpawnerPosition* first = nullptr;
    for (int i = 0; i < 3; ++i) {
      SpawnerPosition* chosen = director->GetSpawnerPosition("SIMPLE_ZOMBIE");
      if (first == nullptr) first = chosen;
      ++picks[chosen];
    }
    // Three picks with three different keys mean that no point was chosen twice within the turn.
    ASSERT_EQ(picks.size(), 3u) << "turn " << turn;
    ++firstOfTurn[first];
  }
  EXPECT_EQ(firstOfTurn.size(), 3u) << "each point opens some turn";
}

TEST_F(SpawnerPositionTest, OnlyEnabledPointsAreListedInTheOrderTheyWereEnabled) {
  SpawnerPosition* a = AddPoint(0);
  SpawnerPosition* b = AddPoint(0);
  // Switching the object off takes the point out of the list at once, and switching it on again
  // appends it. That is why a, created first, comes back behind b.
  a->gameObject()->SetActive(false);
  EXPECT_EQ(SpawnerPosition::All(), (std::vector<SpawnerPosition*>{b}));
  // Alone in the list, b opens a new turn with each pick and gets four turns ahead of a, which
  // stays at 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(director->GetSpawnerPosition("SIMPLE_ZOMBIE"), b);
  a->gameObject()->SetActive(true);
  EXPECT_EQ(SpawnerPosition::All(), (std::vector<SpawnerPosition*>{b, a}));
  EXPECT_EQ(director->GetSpawnerPosition("SIMPLE_ZOMBIE"), a) << "a is behind: it goes first";
  // The list must drop b within this call, since it would otherwise hold a pointer to a destroyed
  // component.
  engine::DestroyImmediate(b->gameObject());
  EXPECT_EQ(SpawnerPosition::All(), (std::vector<SpawnerPosition*>{a}));
}

}  // namespace
