// The agent's remaining distance is kept between updates of its path; each thing that changes the
// path, the target or the corridor gives a fresh one. On a clear straight way the rest of the
// path is the straight line to the goal, which makes a stale value plain.

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/nav/NavFixture.h"

using engine::NavMeshAgent;
using engine::Vector3;
using navtest::NavTest;

namespace {

class RemainingDistanceTest : public NavTest {
 protected:
  RemainingDistanceTest() {
    engine::Time::SetFixedDeltaTime(0.1f);
    LoadArena();
  }
};

constexpr float kNoPath = 0.f;
constexpr float kStraight = -1.f;  // the straight line from the agent to its destination

struct Change {
  const char* name;
  std::function<void(NavMeshAgent&)> apply;
  float expected;  // kStraight, kNoPath, or infinity while it plans
};

TEST_F(RemainingDistanceTest, EveryChangeOfTheWayGivesAFreshDistance) {
  const float planning = std::numeric_limits<float>::infinity();
  const std::vector<Change> changes = {
      {"it walks on", [this](NavMeshAgent&) { StepFrames(5, 0.1f); }, kStraight},
      {"it is moved along its way", [](NavMeshAgent& a) { a.Move(Vector3(0.f, 0.f, 2.f)); }, kStraight},
      {"it is sent further, then plans and walks",
       [this](NavMeshAgent& a) {
         a.SetDestination(Vector3(-10.f, 0.f, 6.f));
         StepFrames(2, 0.1f);
       },
       kStraight},
      {"it keeps other areas and plans again", [](NavMeshAgent& a) { a.SetAreaMask(engine::NavAreas::kAllAreas & ~8); },
       planning},
      {"its path is dropped", [](NavMeshAgent& a) { a.ResetPath(); }, kNoPath},
      {"it is put elsewhere", [](NavMeshAgent& a) { a.Warp(Vector3(-8.f, 0.f, -4.f)); }, kNoPath},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    NavMeshAgent* agent = Agent("Walker", Vector3(-10.f, 0.f, -5.f));
    ASSERT_TRUE(agent->SetDestination(Vector3(-10.f, 0.f, 4.f)));
    ASSERT_TRUE(RunUntil([&] { return !agent->pathPending(); }, 1.f));
    StepFrames(3, 0.1f);
    EXPECT_NEAR(agent->remainingDistance(), glm::distance(agent->nextPosition(), agent->destination()), 0.01f);
    change.apply(*agent);
    float expected =
        change.expected == kStraight ? glm::distance(agent->nextPosition(), agent->destination()) : change.expected;
    if (std::isinf(expected)) {
      EXPECT_TRUE(std::isinf(agent->remainingDistance()));
    } else {
      EXPECT_NEAR(agent->remainingDistance(), expected, 0.01f);
      EXPECT_NEAR(agent->path().Length(), expected, 0.01f);
    }
    engine::DestroyImmediate(agent->gameObject());
  }
}

TEST_F(RemainingDistanceTest, ItFallsAsTheAgentWalksAndEndsAtTheGoal) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10.f, 0.f, -5.f));
  ASSERT_TRUE(agent->SetDestination(Vector3(-10.f, 0.f, 4.f)));
  ASSERT_TRUE(RunUntil([&] { return !agent->pathPending(); }, 1.f));
  float last = agent->remainingDistance();
  for (int frame = 0; frame < 40 && last > 0.05f; ++frame) {
    Step(0.1f);
    float now = agent->remainingDistance();
    EXPECT_EQ(agent->remainingDistance(), now);  // read twice in a frame, the same
    EXPECT_LT(now, last);
    EXPECT_NEAR(now, glm::distance(agent->nextPosition(), agent->destination()), 0.01f);
    last = now;
  }
  EXPECT_LT(last, 0.1f);
}

}  // namespace
