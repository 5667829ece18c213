#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"
#include "tests/platform/nav/NavFixture.h"

using engine::LogType;
using engine::NavMeshAgent;
using engine::NavMeshPathStatus;
using engine::Vector3;
using navtest::NavTest;

namespace {

float Flat(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0.f, a.z - b.z)); }

class NavAgentTest : public NavTest {
 protected:
  NavAgentTest() {
    engine::Time::SetFixedDeltaTime(0.1f);
    arena = LoadArena();
  }

  // Arrived: planned, and (nearly) no way left.
  static bool Arrived(const NavMeshAgent* agent) {
    return !agent->pathPending() && agent->remainingDistance() < 0.1f && glm::length(agent->velocity()) < 0.05f;
  }

  // Sends the two agents head-on to each other's place and lets them arrive; how near they came
  // on the way, or a negative number when they did not arrive.
  float ClosestHeadOn(NavMeshAgent* east, NavMeshAgent* west) {
    const Vector3 eastFrom = east->transform()->position();
    east->SetDestination(west->transform()->position());
    west->SetDestination(eastFrom);
    float closest = 100.f;
    bool arrived = RunUntil(
        [&] {
          closest = std::min(closest, Flat(east->transform()->position(), west->transform()->position()));
          return Arrived(east) && Arrived(west);
        },
        20.f);
    return arrived ? closest : -1.f;
  }

  engine::LoadedLevel arena;
};

TEST_F(NavAgentTest, WalksAroundTheObstacleToItsGoal) {
  NavMeshAgent* agent = Agent("Walker", Vector3(0, 0, -5));
  ASSERT_TRUE(agent->isOnNavMesh());
  ASSERT_TRUE(agent->SetDestination(Vector3(0, 0, 5)));
  bool clear = true;
  bool followed = true;
  ASSERT_TRUE(RunUntil(
      [&] {
        Vector3 at = agent->transform()->position();
        // The obstacle spans x -4 to 4 and z -1 to 1; the agent's body must stay out.
        clear = clear && !(std::abs(at.x) < 4.3f && std::abs(at.z) < 1.3f);
        followed = followed && glm::distance(at, agent->nextPosition()) < 1e-4f;
        return Arrived(agent);
      },
      15.f));
  EXPECT_TRUE(clear);
  EXPECT_TRUE(followed);
  EXPECT_LT(Flat(agent->transform()->position(), Vector3(0, 0, 5)), 0.2f);
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
  EXPECT_TRUE(agent->hasPath());
}

TEST_F(NavAgentTest, StopsItsStoppingDistanceShortOfTheGoal) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  agent->SetStoppingDistance(2.f);
  agent->SetDestination(Vector3(-10, 0, 4));
  ASSERT_TRUE(RunUntil(
      [&] {
        return !agent->pathPending() && glm::length(agent->velocity()) < 0.01f && agent->remainingDistance() < 2.5f;
      },
      10.f));
  float left = Flat(agent->transform()->position(), Vector3(-10, 0, 4));
  EXPECT_GT(left, 1.6f);  // within one update's travel of it
  EXPECT_LT(left, 2.3f);
  EXPECT_NEAR(agent->remainingDistance(), left, 0.05f);
}

TEST_F(NavAgentTest, CrossesTheLinkByItself) {
  NavMeshAgent* agent = Agent("Jumper", Vector3(-10, 0, 5));
  agent->SetDestination(Vector3(-10, 0, 13));
  RunUntil([&] { return !agent->pathPending(); }, 1.f);
  engine::OffMeshLinkData ahead = agent->nextOffMeshLinkData();
  ASSERT_TRUE(ahead.valid);
  EXPECT_NEAR(ahead.startPos.z, 8.3f, 0.05f);
  EXPECT_NEAR(ahead.endPos.z, 11.7f, 0.05f);
  bool sawLink = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (agent->isOnOffMeshLink()) {
          sawLink = true;
          EXPECT_NEAR(agent->currentOffMeshLinkData().endPos.z, 11.7f, 0.05f);
        }
        return Arrived(agent);
      },
      10.f));
  EXPECT_TRUE(sawLink);
  EXPECT_FALSE(agent->isOnOffMeshLink());
  EXPECT_LT(Flat(agent->transform()->position(), Vector3(-10, 0, 13)), 0.15f);
}

TEST_F(NavAgentTest, WaitsOnALinkUntilTheCallerCompletesIt) {
  NavMeshAgent* agent = Agent("Jumper", Vector3(-10, 0, 5));
  agent->SetAutoTraverseOffMeshLink(false);
  agent->SetDestination(Vector3(-10, 0, 13));
  ASSERT_TRUE(RunUntil([&] { return agent->isOnOffMeshLink(); }, 5.f));
  engine::OffMeshLinkData link = agent->currentOffMeshLinkData();
  EXPECT_NEAR(link.startPos.z, 8.3f, 0.05f);
  EXPECT_EQ(link.area, engine::NavAreas::kJump);
  Vector3 waitingAt = agent->nextPosition();
  EXPECT_LT(Flat(waitingAt, link.startPos), 1.2f);
  // The caller moves the body over the gap; the crowd leaves the transform alone meanwhile.
  Vector3 midAir = (link.startPos + link.endPos) * 0.5f + Vector3(0, 1, 0);
  agent->transform()->SetPosition(midAir);
  StepFrames(5, 0.1f);
  EXPECT_EQ(agent->transform()->position(), midAir);
  EXPECT_EQ(agent->nextPosition(), waitingAt);
  EXPECT_EQ(agent->velocity(), Vector3(0.f));
  EXPECT_TRUE(agent->isOnOffMeshLink());
  agent->CompleteOffMeshLink();
  EXPECT_FALSE(agent->isOnOffMeshLink());
  EXPECT_LT(Flat(agent->transform()->position(), link.endPos), 0.6f);
  // From the link's end it walks on: the crowd does not play the crossing over again.
  float lowest = agent->nextPosition().z;
  ASSERT_TRUE(RunUntil(
      [&] {
        lowest = std::min(lowest, agent->nextPosition().z);
        return Arrived(agent);
      },
      5.f));
  EXPECT_GT(lowest, link.endPos.z - 0.3f);
  EXPECT_LT(Flat(agent->transform()->position(), Vector3(-10, 0, 13)), 0.15f);
}

TEST_F(NavAgentTest, AnAgentAddedWhileAnotherWaitsOnALinkStaysWhereItWasPut) {
  NavMeshAgent* jumper = Agent("Jumper", Vector3(-10, 0, 5));
  jumper->SetAutoTraverseOffMeshLink(false);
  jumper->SetDestination(Vector3(-10, 0, 13));
  ASSERT_TRUE(RunUntil([&] { return jumper->isOnOffMeshLink(); }, 5.f));
  // The waiting agent is out of the crowd: a newcomer takes a place there, and must not take
  // over the crossing that was under way in it.
  NavMeshAgent* newcomer = Agent("Newcomer", Vector3(-8, 0, -9));
  float farthest = 0.f;
  for (int frame = 0; frame < 20; ++frame) {
    StepFrames(1, 0.1f);
    farthest = std::max(farthest, Flat(newcomer->nextPosition(), Vector3(-8, 0, -9)));
  }
  EXPECT_LT(farthest, 0.2f);
  jumper->CompleteOffMeshLink();
  ASSERT_TRUE(RunUntil([&] { return Arrived(jumper); }, 5.f));
}

TEST_F(NavAgentTest, AnUnreachableGoalGivesAPartialPathToItsNearestPoint) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-8, 0, -9));
  ASSERT_TRUE(agent->SetDestination(Vector3(-14, 0, -9)));  // inside the closed pen
  ASSERT_TRUE(RunUntil([&] { return Arrived(agent); }, 10.f));
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathPartial);
  // It waits outside the pen (x -16.5 to -11.5, z -11.5 to -6.5), as near the goal as it gets.
  Vector3 at = agent->transform()->position();
  EXPECT_FALSE(at.x > -16.5f && at.x < -11.5f && at.z > -11.5f && at.z < -6.5f);
  EXPECT_LT(Flat(at, Vector3(-14, 0, -9)), 3.5f);
  EXPECT_TRUE(agent->hasPath());
  // A goal far from any mesh is refused outright.
  EXPECT_FALSE(agent->SetDestination(Vector3(0, 10, -5)));
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathInvalid);
}

TEST_F(NavAgentTest, AgentsDoNotPassThroughEachOther) {
  NavMeshAgent* east = Agent("East", Vector3(-6, 0, -10));
  NavMeshAgent* west = Agent("West", Vector3(6, 0, -10));
  const float closest = ClosestHeadOn(east, west);
  ASSERT_GE(closest, 0.f) << "they did not arrive";
  EXPECT_GT(closest, 0.8f);  // two radii of 0.5
  EXPECT_LT(Flat(east->transform()->position(), Vector3(6, 0, -10)), 0.3f);
  EXPECT_LT(Flat(west->transform()->position(), Vector3(-6, 0, -10)), 0.3f);
}

// A limit lowers the quality the crowd steps an agent at, never the one it was given: two
// agents limited to none walk through each other, and at a low quality they still avoid.
TEST_F(NavAgentTest, AnAvoidanceLimitLowersOnlyTheQualityTheCrowdStepsAt) {
  using Quality = engine::ObstacleAvoidanceType;
  struct Case {
    const char* what;
    Quality limit;
    bool passThrough;
  };
  const Case cases[] = {{"no limit", Quality::HighQualityObstacleAvoidance, false},
                        {"limited to low quality", Quality::LowQualityObstacleAvoidance, false},
                        {"limited to none", Quality::NoObstacleAvoidance, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshAgent* east = Agent("East", Vector3(-6, 0, -10));
    NavMeshAgent* west = Agent("West", Vector3(6, 0, -10));
    for (NavMeshAgent* agent : {east, west}) {
      agent->SetObstacleAvoidanceType(Quality::MedQualityObstacleAvoidance);
      agent->SetAvoidanceQualityLimit(c.limit);
      EXPECT_EQ(agent->obstacleAvoidanceType(), Quality::MedQualityObstacleAvoidance);
      EXPECT_EQ(agent->steppedAvoidance(), std::min(c.limit, Quality::MedQualityObstacleAvoidance));
    }
    const float closest = ClosestHeadOn(east, west);
    ASSERT_GE(closest, 0.f) << "they did not arrive";
    EXPECT_EQ(closest < 0.8f, c.passThrough) << "closest " << closest;
    engine::DestroyImmediate(east->gameObject());
    engine::DestroyImmediate(west->gameObject());
  }
}

// A crowd holds a first few agents until told how many the level plays; an agent past that
// makes it grow, and told more it grows at once, the agents it held walking on where they were
// going.
TEST_F(NavAgentTest, ACrowdGrowsWhenFullOrToldAndItsAgentsWalkOn) {
  NavMeshAgent* walker = Agent("Walker", Vector3(10, 0, 5));
  walker->SetDestination(Vector3(-10, 0, 5));
  Step(0.1f);
  std::vector<NavMeshAgent*> standing;
  const int count = engine::nav_detail::CrowdWorld::kInitialAgents + 20;
  for (int i = 0; i < count; ++i) {
    standing.push_back(
        Agent("Standing", Vector3(-14.f + 1.5f * static_cast<float>(i % 20), 0.f, -13.f + static_cast<float>(i / 20))));
  }
  EXPECT_TRUE(HasLog(LogType::Log, "is full (128 agents): it grows to 256"));
  for (NavMeshAgent* agent : standing) EXPECT_TRUE(agent->isOnNavMesh());
  std::vector<Vector3> before;
  for (NavMeshAgent* agent : standing) before.push_back(agent->transform()->position());
  engine::NavMeshWorld::Instance()->ReserveAgents(1000);
  for (const auto& [type, crowd] : engine::NavMeshWorld::Instance()->crowds().crowds()) {
    EXPECT_GE(crowd->capacity, 1000) << "agent type " << type;
  }
  for (std::size_t i = 0; i < standing.size(); ++i) {
    EXPECT_TRUE(standing[i]->isOnNavMesh());
    EXPECT_LT(glm::distance(standing[i]->transform()->position(), before[i]), 0.05f);
  }
  ASSERT_TRUE(RunUntil([&] { return Arrived(walker); }, 15.f));
  EXPECT_LT(Flat(walker->transform()->position(), Vector3(-10, 0, 5)), 0.3f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Agents sent to one point are each sent where their own area mask lets them stand: the lookups
// the mesh keeps for the many agents that chase one point are told apart by mask.
TEST_F(NavAgentTest, OnePointIsLookedUpOnTheMeshForEachAreaMaskApart) {
  const Vector3 onRamp(14.f, 1.f, -4.06f);
  NavMeshAgent* any = Agent("Any", Vector3(10, 0, -4));
  NavMeshAgent* floorOnly = Agent("FloorOnly", Vector3(10, 0, -6));
  floorOnly->SetAreaMask(engine::NavAreas::Mask(engine::NavAreas::kOpen));
  NavMeshAgent* again = Agent("Again", Vector3(10, 0, -8));
  ASSERT_TRUE(any->SetDestination(onRamp));
  const bool floorFound = floorOnly->SetDestination(onRamp);
  ASSERT_TRUE(again->SetDestination(onRamp));
  EXPECT_GT(any->destination().y, 0.3f) << "on the ramp";
  EXPECT_TRUE(!floorFound || glm::distance(floorOnly->destination(), any->destination()) > 0.1f)
      << "the ramp is no open ground";
  EXPECT_EQ(again->destination(), any->destination());
}

TEST_F(NavAgentTest, ACrowdSentToOnePointSpreadsAroundIt) {
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 12; ++i) {
    NavMeshAgent* agent = Agent("Zombie" + std::to_string(i), Vector3(-12.f + 2.f * static_cast<float>(i), 0, -13));
    agent->SetDestination(Vector3(0, 0, -6));
    agents.push_back(agent);
  }
  StepFrames(150, 0.1f);
  float closest = 100.f;
  for (std::size_t i = 0; i < agents.size(); ++i) {
    for (std::size_t j = i + 1; j < agents.size(); ++j) {
      closest = std::min(closest, Flat(agents[i]->transform()->position(), agents[j]->transform()->position()));
    }
  }
  EXPECT_GT(closest, 0.8f);
}

TEST_F(NavAgentTest, SpeedAccelerationAndTurnsAreBounded) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  agent->SetSpeed(2.f);
  agent->SetAcceleration(4.f);
  agent->SetAngularSpeed(90.f);
  agent->transform()->SetRotation(engine::math::Euler(0, 180, 0));  // facing away from its goal
  agent->SetDestination(Vector3(-10, 0, 5));
  Step(0.1f);
  EXPECT_LE(glm::length(agent->velocity()), 4.f * 0.1f + 1e-3f);
  float fastest = 0.f;
  for (int i = 0; i < 30; ++i) {
    Step(0.1f);
    fastest = std::max(fastest, glm::length(agent->velocity()));
  }
  EXPECT_LE(fastest, 2.f + 1e-3f);
  EXPECT_GT(fastest, 1.9f);
  // After 3 s at 90 degrees a second it has long turned to face its way (+z).
  EXPECT_NEAR(agent->transform()->forward().z, 1.f, 0.01f);
  EXPECT_NEAR(agent->transform()->position().y, 0.f, 0.2f);
}

TEST_F(NavAgentTest, AStoppedAgentHaltsAndWalksOnWhenLetGo) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  agent->SetDestination(Vector3(-10, 0, 5));
  StepFrames(10, 0.1f);
  agent->SetIsStopped(true);
  StepFrames(10, 0.1f);
  Vector3 halted = agent->transform()->position();
  StepFrames(5, 0.1f);
  EXPECT_LT(glm::distance(agent->transform()->position(), halted), 0.01f);
  EXPECT_TRUE(agent->hasPath());
  agent->SetIsStopped(false);
  ASSERT_TRUE(RunUntil([&] { return Arrived(agent); }, 10.f));
  EXPECT_LT(Flat(agent->transform()->position(), Vector3(-10, 0, 5)), 0.15f);
}

TEST_F(NavAgentTest, ATurnGivenByTheCallerHoldsUntilItWalks) {
  NavMeshAgent* agent = Agent("Rammer", Vector3(-10, 0, -5));
  agent->SetRotation(engine::math::Euler(0, 90, 0));
  EXPECT_NEAR(agent->transform()->forward().x, 1.f, 1e-4f);
  StepFrames(5, 0.1f);
  EXPECT_NEAR(agent->transform()->forward().x, 1.f, 1e-4f);  // standing, it keeps facing east
  agent->SetAngularSpeed(45.f);
  agent->SetDestination(Vector3(-10, 0, 5));
  Step(0.1f);
  Step(0.1f);
  // Turning towards +z from +x at 45 degrees a second: at most 9 degrees after two updates.
  EXPECT_GT(agent->transform()->forward().x, std::cos(10.f * engine::math::Deg2Rad));
}

TEST_F(NavAgentTest, WithoutAutoBrakingItRunsPastItsGoal) {
  // How far beyond the goal it gets, and its speed half a metre before it.
  auto run = [this](bool braking) {
    NavMeshAgent* agent = Agent("Runner", Vector3(-10, 0, -10));
    agent->SetAutoBraking(braking);
    agent->SetDestination(Vector3(-10, 0, 0));
    float beyond = -100.f, speed = 0.f;
    RunUntil(
        [&] {
          float z = agent->transform()->position().z;
          beyond = std::max(beyond, z);
          if (z > -0.5f && speed == 0.f) speed = glm::length(agent->velocity());
          return Arrived(agent);
        },
        10.f);
    engine::DestroyImmediate(agent->gameObject());
    return std::pair{beyond, speed};
  };
  auto [coasting, runningSpeed] = run(false);
  EXPECT_GT(coasting, 0.3f);
  EXPECT_GT(runningSpeed, 3.4f);
  auto [braking, brakingSpeed] = run(true);
  EXPECT_LT(braking, 0.1f);
  EXPECT_LT(brakingSpeed, runningSpeed);
}

TEST_F(NavAgentTest, ItsPoseDrivesTheTransformAndWarpMovesIt) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  agent->SetBaseOffset(1.f);
  Step(0.1f);
  EXPECT_NEAR(agent->transform()->position().y - agent->nextPosition().y, 1.f, 1e-4f);
  agent->SetDestination(Vector3(-10, 0, 5));
  agent->transform()->SetPosition(Vector3(10, 0, 10));  // not how an agent is moved
  Step(0.1f);
  EXPECT_LT(Flat(agent->transform()->position(), Vector3(-10, 0, -5)), 0.5f);
  ASSERT_TRUE(agent->Warp(Vector3(10, 0, -10)));
  EXPECT_LT(Flat(agent->transform()->position(), Vector3(10, 0, -10)), 1e-3f);
  EXPECT_FALSE(agent->hasPath());
  EXPECT_FALSE(agent->Warp(Vector3(30, 0, 0)));
  EXPECT_TRUE(HasLog(LogType::Warning, "Walker is not close enough to the navigation mesh"));
  EXPECT_FALSE(agent->isOnNavMesh());
  EXPECT_TRUE(agent->Warp(Vector3(10, 0, -10)));
}

TEST_F(NavAgentTest, MoveSlidesAlongTheMeshAndStopsAtItsEdge) {
  NavMeshAgent* agent = Agent("Rammer", Vector3(0, 0, -5));
  agent->Move(Vector3(0, 0, 1));
  EXPECT_NEAR(agent->nextPosition().z, -4.f, 1e-3f);
  agent->Move(Vector3(0, 0, 10));  // into the obstacle
  EXPECT_NEAR(agent->nextPosition().z, -1.5f, 0.2f);
  EXPECT_EQ(agent->transform()->position(), agent->nextPosition());
}

TEST_F(NavAgentTest, AnAgentOffTheMeshSaysSoAndRefusesDestinations) {
  NavMeshAgent* lost = Agent("Lost", Vector3(0, 10, 100));
  EXPECT_FALSE(lost->isOnNavMesh());
  EXPECT_TRUE(HasLog(LogType::Warning, "Lost is not close enough to the navigation mesh"));
  EXPECT_FALSE(lost->SetDestination(Vector3(0, 0, -5)));
  EXPECT_TRUE(HasLog(LogType::Error, "SetDestination on Lost, which is not on a navigation mesh"));
  NavMeshAgent* walker = Agent("Walker", Vector3(-10, 0, -5));
  EXPECT_FALSE(walker->SetDestination(Vector3(std::nanf(""), 0, 0)));
  EXPECT_TRUE(HasLog(LogType::Error, "the destination must be finite"));
  walker->SetSpeed(-1.f);
  EXPECT_EQ(walker->speed(), 3.5f);
}

TEST_F(NavAgentTest, ABigAgentWalksItsOwnMeshAndMask) {
  NavMeshAgent* big = Agent("Brute", Vector3(14, 0, 2));
  big->SetAgentTypeID(engine::NavAgentTypes::kBig);
  big->SetRadius(1.2f);
  big->SetAreaMask(engine::NavAreas::kBigEnemy);
  ASSERT_TRUE(big->isOnNavMesh());
  EXPECT_EQ(big->CalculatePath(Vector3(14, 2, -10)).status,
            NavMeshPathStatus::PathPartial);  // the ramp is not its area
  EXPECT_EQ(big->CalculatePath(Vector3(0, 0, -10)).status, NavMeshPathStatus::PathComplete);
  big->SetAgentTypeID(12345);
  EXPECT_TRUE(HasLog(LogType::Error, "No agent type 12345"));
  EXPECT_EQ(big->agentTypeID(), engine::NavAgentTypes::kBig);
}

class NavAgentBeforeItsMeshTest : public NavTest {};

TEST_F(NavAgentBeforeItsMeshTest, AnAgentWaitsForItsMeshQuietly) {
  NavMeshAgent* early = Agent("Early", Vector3(-10, 0, -5));
  EXPECT_FALSE(early->isOnNavMesh());
  LoadArena();
  EXPECT_TRUE(early->isOnNavMesh());
  EXPECT_EQ(logs().ErrorCount(), 0);
  EXPECT_FALSE(HasLog(LogType::Warning, "Early"));
}

}  // namespace
