/*
 * Checks that a unit can run exactly while its list of slowing enemies holds no living object. The
 * tests push references into the public list themselves, in place of the game code that would
 * register enemies, and read the result through CanRun().
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "units/UnitEffectsController.h"

namespace {

class UnitEffectsTest : public testsupport::EngineTest {
 protected:
  UnitEffectsController* effects = engine::GameObject::Create("player")->AddComponent<UnitEffectsController>();
};

TEST_F(UnitEffectsTest, RunningOnlyWhileNoEnemyIsRegistered) {
  EXPECT_TRUE(effects->CanRun());
  engine::GameObject* enemies[] = {engine::GameObject::Create("a"), engine::GameObject::Create("b"),
                                   engine::GameObject::Create("c")};
  for (auto* enemy : enemies) {
    effects->SlowEffectObjects.push_front(engine::Ref<engine::Object>(enemy));
    EXPECT_FALSE(effects->CanRun());
  }
  EXPECT_EQ(effects->SlowEffectObjects.front(), engine::Ref<engine::Object>(enemies[2])) << "latest first";
  for (auto* enemy : enemies) {
    EXPECT_FALSE(effects->CanRun()) << "any registered enemy slows";
    // Removal is by value, so enemies may leave in another order than they came; here the oldest
    // entry goes first.
    std::erase(effects->SlowEffectObjects, engine::Ref<engine::Object>(enemy));
  }
  EXPECT_TRUE(effects->CanRun());
}

TEST_F(UnitEffectsTest, AnEnemyDestroyedWhileRegisteredNoLongerSlows) {
  auto* enemy = engine::GameObject::Create("enemy");
  auto* other = engine::GameObject::Create("other");
  effects->SlowEffectObjects.push_front(engine::Ref<engine::Object>(enemy));
  effects->SlowEffectObjects.push_front(engine::Ref<engine::Object>(other));
  // The entry is not erased from the list: a reference to a destroyed object has to stop counting
  // by itself.
  engine::Destroy(enemy);
  Step();
  EXPECT_FALSE(effects->CanRun()) << "the other one is still there";
  engine::Destroy(other);
  Step();
  EXPECT_TRUE(effects->CanRun());
}

TEST_F(UnitEffectsTest, AClonedPlayerStartsUnslowed) {
  effects->SlowEffectObjects.push_front(engine::Ref<engine::Object>(engine::GameObject::Create("enemy")));
  auto* clone = engine::Instantiate(effects);
  // The list must not be copied with the component, or the clone would be slowed by an enemy it
  // never met.
  EXPECT_TRUE(clone->CanRun());
  EXPECT_FALSE(effects->CanRun());
}

}  // namespace
