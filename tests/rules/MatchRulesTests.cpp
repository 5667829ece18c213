// The match rules of a scene: a default record until a level applies its own, compared by
// identity, and fresh with every scene.

#include <memory>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "rules/MatchRules.h"
#include "tests/support/EngineFixture.h"

namespace {

using Rules = std::shared_ptr<Arrangement::GameRulesConfig>;

class MatchRulesTest : public testsupport::EngineTest {};

TEST_F(MatchRulesTest, ASceneStartsFromADefaultRecordAndEachNewRecordIsAChange) {
  MatchRules* rules = MatchRules::Instance();
  EXPECT_EQ(rules->gameObject()->name(), "[MatchRules]");
  ASSERT_NE(rules->GameRules.Value(), nullptr);
  EXPECT_EQ(&MatchRules::Current(), rules->GameRules.Value().get());
  EXPECT_FALSE(MatchRules::Current().WaveCanRespawn);
  EXPECT_EQ(MatchRules::Current().Goal, Arrangement::Goal::KillAll);

  int changes = 0;
  rules->GameRules.Add([&](const Rules&) { ++changes; });
  // The value handed in is the very pointer the field already holds, so a comparison by identity
  // finds no difference and the listener stays silent.
  rules->GameRules.SetValue(rules->GameRules.Value());
  EXPECT_EQ(changes, 0) << "the default record reads as assigned";

  auto delivery = std::make_shared<Arrangement::GameRulesConfig>();
  delivery->Goal = Arrangement::Goal::DeliveredObjects;
  delivery->MaxTakenItems = 1;
  rules->GameRules.SetValue(delivery);
  // Two assignments give two events: the first replaces the default record with delivery, the
  // second replaces delivery with a copy whose fields are equal but whose address is new.
  rules->GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>(*delivery));
  EXPECT_EQ(changes, 2) << "equal contents in a new object still count";
  EXPECT_EQ(MatchRules::Current().MaxTakenItems, 1);

  rules->GameRules.SetValue(nullptr);
  // The expected number is read from a freshly built record instead of being written out, so the
  // test keeps holding when the default itself is changed.
  EXPECT_EQ(MatchRules::Current().MaxTakenItems, Arrangement::GameRulesConfig().MaxTakenItems)
      << "no record reads as the defaults";
}

TEST_F(MatchRulesTest, ASceneLoadStartsTheNextSceneFromTheDefaultsAgain) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  auto timed = std::make_shared<Arrangement::GameRulesConfig>();
  timed->Duration = 300.f;
  MatchRules::Instance()->GameRules.SetValue(timed);

  engine::SceneManager::LoadScene("Next");
  Step();

  // The count has to come before the next call to Instance(), which makes a new object for the new
  // scene.
  EXPECT_EQ(engine::FindObjectsOfType<MatchRules>().size(), 0u);
  // The test still owns timed, so its address cannot be reused and unequal pointers really mean
  // another record.
  EXPECT_NE(MatchRules::Instance()->GameRules.Value(), timed);
  EXPECT_EQ(MatchRules::Current().Duration, Arrangement::GameRulesConfig().Duration);
}

}  // namespace
