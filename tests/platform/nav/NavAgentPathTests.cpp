// An agent's own path starts from the polygon its crowd has it on, not from a lookup of the polygon
// nearest its point: the path is still the mesh's path from where the agent stands.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/nav/NavMesh.h"
#include "tests/platform/nav/NavFixture.h"

namespace {

using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;
using engine::NavMeshQueryFilter;
using engine::Vector3;

// One walk and one query: the agent starts at `from`, heads for `walkTo`, and is then asked for a
// path to `target`, which is expected to have `status`.
struct AgentPathCase {
  const char* name;
  Vector3 from;
  Vector3 walkTo;  // walked towards for half a second first, so the crowd has moved it
  Vector3 target;
  int agentType;
  int areaMask;
  NavMeshPathStatus status;
};
void PrintTo(const AgentPathCase& c, std::ostream* out) { *out << c.name; }

class AgentPathTest : public navtest::NavTest, public ::testing::WithParamInterface<AgentPathCase> {
 protected:
  AgentPathTest() {
    engine::Time::SetFixedDeltaTime(0.1f);
    LoadArena();
  }
};

TEST_P(AgentPathTest, IsTheMeshsPathFromWhereTheAgentStands) {
  const AgentPathCase& c = GetParam();
  NavMeshAgent* agent = Agent(c.name, c.from);
  agent->SetAgentTypeID(c.agentType);
  agent->SetAreaMask(c.areaMask);
  if (c.agentType != 0) agent->SetRadius(1.2f);
  // Checked after the type, mask and radius are set, since the rest of the test needs the agent on
  // the mesh with these settings.
  ASSERT_TRUE(agent->isOnNavMesh());
  agent->SetDestination(c.walkTo);
  StepFrames(5, 0.1f);

  NavMeshPath own = agent->CalculatePath(c.target);
  // The reference path starts at the agent's present position, not at c.from, and uses the same
  // type and mask, so the starting polygon is the one thing that may differ.
  NavMeshPath mesh =
      NavMesh::CalculatePath(agent->nextPosition(), c.target, NavMeshQueryFilter{c.agentType, c.areaMask});
  // Both paths are held to the expected status, so the two going wrong in the same way would not
  // pass as agreement.
  EXPECT_EQ(own.status, c.status);
  EXPECT_EQ(mesh.status, c.status);
  // An invalid path has no corners, so the test ends here, before anything reads the first one.
  if (c.status == NavMeshPathStatus::PathInvalid) {
    EXPECT_TRUE(own.corners.empty());
    return;
  }
  ASSERT_FALSE(own.corners.empty());
  EXPECT_LT(glm::distance(own.corners.front(), agent->nextPosition()), 1e-3f);
  // The counts must match before the loop, which uses one index for both lists.
  ASSERT_EQ(own.corners.size(), mesh.corners.size());
  for (std::size_t i = 0; i < own.corners.size(); ++i) {
    EXPECT_LT(glm::distance(own.corners[i], mesh.corners[i]), 1e-3f) << "corner " << i;
  }
}

constexpr int kBig = engine::NavAgentTypes::kBig;

// A mask of -1 has every bit set and so admits every area. The two gap cases differ just in the
// mask: with -1 the path is complete, with kOrdinaryEnemy it stops short as partial. A point in
// the air gives no path at all, unlike the closed pen, which still gives a partial one.
INSTANTIATE_TEST_SUITE_P(
    FromTheCrowd, AgentPathTest,
    ::testing::Values(
        AgentPathCase{
            "AcrossTheOpenFloor", {-10, 0, -5}, {-6, 0, -5}, {10, 0, 5}, 0, -1, NavMeshPathStatus::PathComplete},
        AgentPathCase{
            "AcrossTheGapByTheLink", {-10, 0, 3}, {-10, 0, 5}, {-10, 0, 13}, 0, -1, NavMeshPathStatus::PathComplete},
        AgentPathCase{"AcrossTheGapWithoutJumping",
                      {-10, 0, 3},
                      {-10, 0, 5},
                      {-10, 0, 13},
                      0,
                      engine::NavAreas::kOrdinaryEnemy,
                      NavMeshPathStatus::PathPartial},
        AgentPathCase{
            "IntoTheClosedPen", {-10, 0, -5}, {-10, 0, -8}, {-14, 0, -9}, 0, -1, NavMeshPathStatus::PathPartial},
        AgentPathCase{"UpTheRampBig",
                      {14, 0, 4},
                      {14, 0, 2},
                      {14, 2, -10},
                      kBig,
                      engine::NavAreas::kBigEnemy,
                      NavMeshPathStatus::PathPartial},
        AgentPathCase{"ToAPointInTheAir", {0, 0, -5}, {2, 0, -5}, {0, 10, -5}, 0, -1, NavMeshPathStatus::PathInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentPathTest, ATargetThatIsNoNumberIsRefusedWithALineAsTheMeshRefusesIt) {
  NavMeshAgent* agent = Agent("Walker", Vector3(-10, 0, -5));
  ASSERT_TRUE(agent->isOnNavMesh());
  StepFrames(1, 0.1f);
  // Comparisons with NaN come out false, so such a target can slip through ordinary range checks;
  // the query has to refuse it outright with an error line and an empty path.
  NavMeshPath path = agent->CalculatePath(Vector3(std::nanf(""), 0, 0));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
  EXPECT_TRUE(path.corners.empty());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "source and target must be finite"));
}

}  // namespace
