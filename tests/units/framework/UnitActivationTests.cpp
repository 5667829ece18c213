// When a component unit follows its `active` flag within a frame: at the unit's own place in the
// frame, so components that update before it see the old pose and those after it the new one,
// and a showing that fails is logged and tried again.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "tests/units/framework/UnitAssemblyFixture.h"

namespace unitframeworktest {
namespace {

// Notes each frame whether the unit's scripts root is shown.
class ShownProbe : public engine::Component {
 public:
  UniUnit::Unit* unit = nullptr;
  std::vector<bool> seen;
  void Update() override {
    if (unit != nullptr) seen.push_back(unit->scriptRoot->activeSelf());
  }
};

using UnitActivationTest = ComponentUnitTest;

TEST_F(UnitActivationTest, ComponentsBeforeTheUnitSeeTheOldPoseAndThoseAfterItTheNewOneInTheSameFrame) {
  [[maybe_unused]] Peer server = StartServer();
  auto* before = engine::GameObject::Create("Before")->AddComponent<ShownProbe>();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  StepFrames(2);
  ASSERT_TRUE(unit->scriptRoot->activeSelf());
  auto* after = engine::GameObject::Create("After")->AddComponent<ShownProbe>();
  before->unit = after->unit = unit;

  struct Change {
    const char* what;
    bool shown;
  };
  for (const Change& change : {Change{"park", false}, Change{"show", true}}) {
    before->seen.clear();
    after->seen.clear();
    if (change.shown) {
      unit->Activate();
    } else {
      unit->Deactivate();
    }
    StepFrames(2);
    EXPECT_EQ(before->seen, (std::vector<bool>{!change.shown, change.shown})) << change.what;
    EXPECT_EQ(after->seen, (std::vector<bool>{change.shown, change.shown})) << change.what;
  }
  EXPECT_EQ(unit->activations, 2);
  EXPECT_EQ(unit->deactivations, 2);
}

TEST_F(UnitActivationTest, AShowingThatThrowsIsLoggedAndTriedAgainNextFrame) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  StepFrames(2);
  unit->Deactivate();
  StepFrames(1);
  ASSERT_FALSE(unit->scriptRoot->activeSelf());

  const int shownBefore = unit->activations;
  unit->activationsToFail = 1;
  unit->Activate();
  StepFrames(1);
  EXPECT_EQ(logs().Count(engine::LogType::Exception, "showing failed"), 1);
  EXPECT_FALSE(unit->scriptRoot->activeSelf());
  StepFrames(1);
  EXPECT_EQ(unit->activations, shownBefore + 2);
  EXPECT_TRUE(unit->scriptRoot->activeSelf());
  StepFrames(2);
  EXPECT_EQ(unit->activations, shownBefore + 2);
  EXPECT_EQ(logs().Count(engine::LogType::Exception, "showing failed"), 1);
}

}  // namespace
}  // namespace unitframeworktest
