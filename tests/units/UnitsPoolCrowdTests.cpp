#include <gtest/gtest.h>

#include "platform/core/Resources.h"
#include "platform/nav/NavMeshWorld.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/UnitsPool.h"

namespace {

using unittest::TestUnitType;

class PoolCrowdTest : public testsupport::EngineTest {
 protected:
  PoolCrowdTest() : walker(std::make_shared<TestUnitType>("Walker")), runner(std::make_shared<TestUnitType>("Runner")) {
    engine::Resources::Register("Zombies/Walker", walker);
    engine::Resources::Register("Zombies/Runner", runner);
  }
  ~PoolCrowdTest() override { engine::Resources::Clear(); }

  static int Reserved() { return engine::NavMeshWorld::Instance()->reservedAgents(); }

  std::shared_ptr<TestUnitType> walker;
  std::shared_ptr<TestUnitType> runner;
};

// The navigation crowd is as large as the level's units at once (every unit may walk at a time),
// however many that are: no fixed limit, and no growing in the middle of a match.
TEST_F(PoolCrowdTest, TheCrowdHoldsEveryUnitTheLevelNeeds) {
  UnitsPool* pool = UnitsPool::Instance();
  pool->SetUnitCount(walker.get(), 1200);
  EXPECT_EQ(Reserved(), 1200 + UnitsPool::kAgentsBesideThePool);
  pool->SetUnitCount(runner.get(), 300);
  EXPECT_EQ(Reserved(), 1500 + UnitsPool::kAgentsBesideThePool);
  pool->SetUnitCount(walker.get(), 100);  // needs are the largest asked
  EXPECT_EQ(Reserved(), 1500 + UnitsPool::kAgentsBesideThePool);
}

}  // namespace
