// What an agent keeps of the crowd between updates (its path status, the pose last written to its
// transform) must never go stale: every order, move and update that changes it shows at once.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Transform.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"
#include "tests/platform/nav/NavFixture.h"

using engine::NavMeshAgent;
using engine::NavMeshPathStatus;
using engine::Vector3;
using engine::nav_detail::CrowdWorld;

namespace {

// Distance on the ground plane: height is dropped, so a point on the mesh and one slightly above
// it count as the same place.
float Flat(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0.f, a.z - b.z)); }

class KeptStateTest : public navtest::NavTest {
 protected:
  KeptStateTest() {
    // The fixed step equals the frame time that the tests here pass to Step and StepFrames.
    engine::Time::SetFixedDeltaTime(0.1f);
    LoadArena();
  }

  static CrowdWorld& Crowds() { return engine::NavMeshWorld::Instance()->crowds(); }

  // The status the agent reports against the one the crowd shows now.
  static void ExpectStatusCurrent(const NavMeshAgent* agent, const std::string& when) {
    // A fatal assertion leaves just this helper, not the test that called it; it is here to keep
    // the null state from being dereferenced below.
    const engine::nav_detail::AgentState* state = CrowdWorld::StateOf(*agent);
    ASSERT_NE(state, nullptr) << when;
    // The left side may come from what the agent kept, the right side is asked of the crowd for
    // the state as it is now; a difference means the kept value went stale.
    EXPECT_EQ(agent->pathStatus(), Crowds().CurrentPathStatus(*state)) << when;
    EXPECT_EQ(agent->path().status, agent->pathStatus()) << when;
  }
};

struct OrderCase {
  const char* name;
  std::function<void(NavMeshAgent&)> order;
};
// Without this GoogleTest would dump the bytes of the struct, std::function included, in place of
// a readable case name.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// The base is already a test fixture, so the parameter is mixed in through WithParamInterface;
// deriving from TestWithParam as well would bring in a second Test base.
class KeptStatusTest : public KeptStateTest, public ::testing::WithParamInterface<OrderCase> {};

// An agent walking to a reachable goal (its status kept by the last update) is given an order;
// what it reports is what the crowd says, right after the order, after the next update and on.
TEST_P(KeptStatusTest, FollowsEveryOrderAtOnce) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  ASSERT_TRUE(agent->SetDestination(Vector3(-10, 0, 5)));
  StepFrames(5, 0.1f);
  // The order has to start from a known complete status. An agent that had none yet could pass
  // some cases without showing that the old value was dropped.
  ASSERT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);

  GetParam().order(*agent);
  ExpectStatusCurrent(agent, "right after the order");
  // Forty frames of 0.1 s follow the agent for four seconds, so changes that come some time after
  // the order are compared too, not just its first effect.
  for (int frame = 1; frame <= 40; ++frame) {
    Step(0.1f);
    ExpectStatusCurrent(agent, "frame " + std::to_string(frame));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, KeptStatusTest,
    ::testing::Values(
        OrderCase{"IntoTheClosedPen", [](NavMeshAgent& a) { a.SetDestination(Vector3(-14, 0, -9)); }},
        OrderCase{"ToAPointInTheAir", [](NavMeshAgent& a) { a.SetDestination(Vector3(0, 10, -5)); }},
        OrderCase{"ToAnotherReachablePoint", [](NavMeshAgent& a) { a.SetDestination(Vector3(10, 0, -10)); }},
        OrderCase{"ResetPath", [](NavMeshAgent& a) { a.ResetPath(); }},
        OrderCase{"Stopped", [](NavMeshAgent& a) { a.SetIsStopped(true); }},
        OrderCase{"StoppedAndLetGo",
                  [](NavMeshAgent& a) {
                    // Both calls land between two updates, so the agent has to end up right
                    // without the crowd having been stepped in the stopped state.
                    a.SetIsStopped(true);
                    a.SetIsStopped(false);
                  }},
        OrderCase{"Warped", [](NavMeshAgent& a) { a.Warp(Vector3(10, 0, -10)); }},
        OrderCase{"Moved", [](NavMeshAgent& a) { a.Move(Vector3(1, 0, 0)); }},
        OrderCase{"OnlyTheOpenArea",
                  [](NavMeshAgent& a) { a.SetAreaMask(engine::NavAreas::Mask(engine::NavAreas::kOpen)); }},
        OrderCase{"AvoidanceLimited",
                  [](NavMeshAgent& a) {
                    a.SetAvoidanceQualityLimit(engine::ObstacleAvoidanceType::LowQualityObstacleAvoidance);
                  }},
        OrderCase{"DisabledAndEnabled",
                  [](NavMeshAgent& a) {
                    // Leaving and rejoining within one frame gives the agent no update in between,
                    // so a status kept from before would show up right after the order.
                    a.SetEnabled(false);
                    a.SetEnabled(true);
                  }},
        OrderCase{"AreaCostsChanged",
                  [](NavMeshAgent&) { engine::NavMesh::SetAreaCost(engine::NavAreas::kOpen, 5.f); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptStateTest, AnAgentOutOfTheCrowdReportsNothingItKeptThere) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  ASSERT_TRUE(agent->SetDestination(Vector3(-10, 0, 5)));
  StepFrames(5, 0.1f);
  // The agent has to be really moving here, or the zero velocity expected after disabling would
  // prove nothing.
  ASSERT_GT(glm::length(agent->velocity()), 0.5f);
  agent->SetEnabled(false);
  // Checked without a step in between: the moment the agent is disabled its getters have to fall
  // back to their empty values.
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathInvalid);
  EXPECT_EQ(agent->velocity(), Vector3(0.f));
  EXPECT_FALSE(agent->isOnOffMeshLink());
  // Back in, it starts from where its transform stands, with no path.
  agent->transform()->SetPosition(Vector3(10, 0, -10));
  agent->SetEnabled(true);
  EXPECT_LT(Flat(agent->nextPosition(), Vector3(10, 0, -10)), 0.1f);
  EXPECT_EQ(agent->velocity(), Vector3(0.f));
  // The destination set before disabling isn't taken up again; a caller that wants the walk to go
  // on has to order it anew.
  EXPECT_FALSE(agent->hasPath());
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathInvalid);
}

// The disturbance gets both the agent and the object above it, so a case can change the transform
// directly or through its parent.
struct DisturbanceCase {
  const char* name;
  std::function<void(NavMeshAgent&, engine::GameObject& holder)> disturb;
};
void PrintTo(const DisturbanceCase& c, std::ostream* out) { *out << c.name; }

class StandingTransformTest : public KeptStateTest, public ::testing::WithParamInterface<DisturbanceCase> {};

// An agent standing still needs no new write to its transform, but whatever else moves the
// transform (or the object above it) is undone by the next update: the agent's pose drives it.
TEST_P(StandingTransformTest, IsPutBackByTheNextUpdate) {
  engine::GameObject* holder = engine::GameObject::Create("Holder");
  NavMeshAgent* agent = Agent("Stander", Vector3(-10, 0, -5));
  agent->transform()->SetParent(holder->transform());
  // A turn of 90 degrees about y points the agent's forward along +x, which is why the check after
  // the disturbance expects forward().x to be 1.
  agent->SetRotation(engine::math::Euler(0.f, 90.f, 0.f));
  StepFrames(3, 0.1f);
  // Taken from the crowd's side, not from the transform, so it stays a fixed reference while the
  // transform is disturbed.
  const Vector3 feet = agent->nextPosition();
  ASSERT_LT(glm::distance(agent->transform()->position(), feet), 1e-4f);

  GetParam().disturb(*agent, *holder);
  Step(0.1f);
  // The base offset is read after the disturbance. Where a case raises it to 1 the transform is
  // expected one unit above the feet; otherwise the offset is what it was.
  EXPECT_LT(glm::distance(agent->transform()->position(), feet + Vector3(0, agent->baseOffset(), 0)), 1e-4f);
  EXPECT_NEAR(agent->transform()->forward().x, 1.f, 1e-4f);
  // Exact equality on purpose: the disturbed transform must not leak back into the crowd's
  // position, not even by a rounding error.
  EXPECT_EQ(agent->nextPosition(), feet);
  // Further updates check that the pose holds once restored, so the correction neither wears off
  // nor adds up from frame to frame.
  StepFrames(3, 0.1f);
  EXPECT_LT(glm::distance(agent->transform()->position(), feet + Vector3(0, agent->baseOffset(), 0)), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Disturbances, StandingTransformTest,
    ::testing::Values(
        DisturbanceCase{"MovedByTheCaller",
                        [](NavMeshAgent& a, engine::GameObject&) { a.transform()->SetPosition(Vector3(3, 0, 3)); }},
        DisturbanceCase{"TurnedByTheCaller",
                        [](NavMeshAgent& a, engine::GameObject&) {
                          a.transform()->SetRotation(engine::math::Euler(0.f, 180.f, 0.f));
                        }},
        DisturbanceCase{"MovedAndPutBackBitForBit",
                        [](NavMeshAgent& a, engine::GameObject&) {
                          // Two writes that end on the old value: the agent has to stay where it
                          // was whether or not the writes themselves are noticed.
                          const Vector3 at = a.transform()->position();
                          a.transform()->SetPosition(Vector3(3, 0, 3));
                          a.transform()->SetPosition(at);
                        }},
        DisturbanceCase{"ItsHolderMoved",
                        [](NavMeshAgent&, engine::GameObject& h) { h.transform()->SetPosition(Vector3(2, 0, 1)); }},
        DisturbanceCase{"ItsHolderTurned",
                        [](NavMeshAgent&, engine::GameObject& h) {
                          // Turning the parent both swings the agent around it and turns the
                          // agent, so position and facing have to be restored together.
                          h.transform()->SetRotation(engine::math::Euler(0.f, 45.f, 0.f));
                        }},
        DisturbanceCase{"TakenFromItsHolder",
                        [](NavMeshAgent& a, engine::GameObject& h) {
                          // The holder moves before the agent is detached, so one update has to
                          // make up for a moved parent and a changed parent at once.
                          h.transform()->SetPosition(Vector3(2, 0, 1));
                          a.transform()->SetParent(nullptr, false);
                        }},
        DisturbanceCase{"RaisedByItsBaseOffset", [](NavMeshAgent& a, engine::GameObject&) { a.SetBaseOffset(1.f); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
