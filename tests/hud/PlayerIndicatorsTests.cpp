/*
 * Checks the indicators that the HUD reads: values that tell their listeners when they change. An
 * indicator remembers whether it was ever assigned, so its first assignment is heard even when it
 * equals the default, and later ones only when they differ. The model that holds them is one
 * object per scene, made on the first call to Instance. Its rules are not a copy but the very
 * indicator that the match rules hold, so a write on either side reaches the same listeners.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "player/FirstPersonWeaponController.h"
#include "rules/MatchRules.h"
#include "tests/support/EngineFixture.h"

namespace {

using Hud = PlayerIndicatorsController;

class PlayerIndicatorsTest : public testsupport::EngineTest {
 protected:
  // Adds a listener that appends each value to the vector. The vector is captured by reference, so
  // it has to outlive every later write to the indicator.
  template <class Indicator, class T>
  void Record(Indicator& indicator, std::vector<T>& into) {
    indicator.Add([&into](T v) { into.push_back(v); });
  }
};

TEST_F(PlayerIndicatorsTest, IndicatorFiresOnTheFirstAssignmentAndThenOnlyOnAChange) {
  Hud::ValueIndicatorInt ammo;
  std::vector<int> fired;
  Record(ammo, fired);
  // Of these five writes three are heard: the first 0 because nothing was assigned before, then 30
  // and 29 because they differ from the value held.
  for (int value : {0, 0, 30, 30, 29}) ammo.SetValue(value);
  EXPECT_EQ(fired, (std::vector<int>{0, 30, 29}));

  Hud::ValueIndicatorFloat damage;
  std::vector<float> heard;
  damage.AddListenerAndRun([&](float v) { heard.push_back(v); });
  EXPECT_EQ(heard, (std::vector<float>{0.f})) << "an unassigned indicator runs the listener with the default";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  damage.SetValue(nan);
  damage.SetValue(nan);
  // One call comes from adding the listener and two from the NaN writes. A source that may yield
  // NaN therefore notifies on each write.
  EXPECT_EQ(heard.size(), 3u) << "NaN equals nothing, so it fires every time";
}

TEST_F(PlayerIndicatorsTest, ConstructionAssignsThreeIndicatorsWithoutAnyoneHearingIt) {
  Hud* hud = Hud::Instance();
  std::vector<Hud::TriggerLocationType> places;
  Record(hud->CurrentTriggerLocation, places);
  std::vector<int> remaining;
  Record(hud->LocalLevelState.RemainingTime, remaining);
  int rulesChanges = 0;
  hud->GameRules.Add([&](const std::shared_ptr<Arrangement::GameRulesConfig>&) { ++rulesChanges; });

  // These repeat the values the constructor has already assigned. An unassigned indicator would
  // fire here, so the silence shows that the first assignment is used up before a listener can be
  // added.
  hud->CurrentTriggerLocation.SetValue(Hud::TriggerLocationType::Battlefield);
  hud->LocalLevelState.RemainingTime.SetValue(2147483647);
  hud->GameRules.SetValue(hud->GameRules.Value());
  EXPECT_TRUE(places.empty());
  EXPECT_TRUE(remaining.empty());
  EXPECT_EQ(rulesChanges, 0);

  hud->CurrentTriggerLocation.SetValue(Hud::TriggerLocationType::Base);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(static_cast<int>(places[0]), 100);

  // Rules are compared by identity: equal contents in a new object still count.
  hud->GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>());
  EXPECT_EQ(rulesChanges, 1);
  // The remaining checks pin the defaults of a newly made rules object, which apply wherever a
  // match sets nothing else.
  const Arrangement::GameRulesConfig& rules = *hud->GameRules.Value();
  EXPECT_TRUE(rules.PlayerCanRespawn);
  EXPECT_EQ(rules.MaxTakenItems, 2147483647);
  EXPECT_EQ(rules.Goal, Arrangement::Goal::KillAll);
  EXPECT_TRUE(rules.StatisticsOptions.ShowReward);
  EXPECT_FALSE(rules.StatisticsOptions.ShowKillingCount);
}

TEST_F(PlayerIndicatorsTest, SelectedWeaponComparesByIdentityAndADestroyedWeaponIsNone) {
  Hud* hud = Hud::Instance();
  auto* rifle = engine::GameObject::Create("rifle")->AddComponent<FirstPersonWeaponController>();
  auto* pistol = engine::GameObject::Create("pistol")->AddComponent<FirstPersonWeaponController>();
  int changes = 0;
  hud->SelectedWeapon.Add([&](const engine::Ref<FirstPersonWeaponController>&) { ++changes; });

  // Rifle, rifle again, pistol: the repeat is not a change although it comes in a new Ref, so two
  // changes are counted.
  hud->SelectedWeapon.SetValue(engine::Ref<FirstPersonWeaponController>(rifle));
  hud->SelectedWeapon.SetValue(engine::Ref<FirstPersonWeaponController>(rifle));
  hud->SelectedWeapon.SetValue(engine::Ref<FirstPersonWeaponController>(pistol));
  EXPECT_EQ(changes, 2);

  // The indicator still holds a Ref to the pistol, which now compares equal to null. Clearing the
  // selection after the weapon is gone is therefore not heard.
  engine::DestroyImmediate(pistol->gameObject());
  hud->SelectedWeapon.SetValue(nullptr);
  EXPECT_EQ(changes, 2) << "a destroyed weapon and none are the same";
}

TEST_F(PlayerIndicatorsTest, OneModelPerSceneAndAFreshOneAfterASceneLoad) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  Hud* hud = Hud::Instance();
  EXPECT_EQ(Hud::Instance(), hud);
  EXPECT_EQ(hud->gameObject()->name(), "[PlayerIndicatorsController]");
  // Changes both an indicator and a plain field, so that either one surviving the scene load would
  // show.
  hud->PlayerDeadCount.SetValue(3);
  hud->ActiveWaves = 2;

  engine::SceneManager::LoadScene("Next");
  Step();

  Hud* fresh = Hud::Instance();
  EXPECT_EQ(engine::FindObjectsOfType<Hud>().size(), 1u);
  EXPECT_EQ(fresh->PlayerDeadCount.Value(), 0);
  EXPECT_EQ(fresh->ActiveWaves, 0);
  // The new model already reads 0, so only an indicator that was never assigned can fire on this
  // write.
  int fired = 0;
  fresh->PlayerDeadCount.Add([&](int) { ++fired; });
  fresh->PlayerDeadCount.SetValue(0);
  EXPECT_EQ(fired, 1) << "its indicators start unassigned again";
}

// Match play reads and sets the rules where they live; the HUD shows that very indicator.
TEST_F(PlayerIndicatorsTest, TheModelsRulesAreTheScenesMatchRules) {
  auto boss = std::make_shared<Arrangement::GameRulesConfig>();
  boss->Goal = Arrangement::Goal::KillBoss;
  // Set before the model exists. The first call to Instance comes after it, so the model has to
  // pick up the indicator already in use.
  MatchRules::Instance()->GameRules.SetValue(boss);
  Hud* hud = Hud::Instance();
  EXPECT_EQ(hud->GameRules.Value(), boss) << "a model made later shows the rules already set";

  std::vector<Arrangement::Goal> heard;
  hud->GameRules.Add([&](const std::shared_ptr<Arrangement::GameRulesConfig>& rules) { heard.push_back(rules->Goal); });
  // One write through the match rules and one through the model, both heard by the single listener
  // added on the model. Two indicators kept in step would risk a missed or doubled call here.
  auto samples = std::make_shared<Arrangement::GameRulesConfig>();
  samples->Goal = Arrangement::Goal::Samples;
  MatchRules::Instance()->GameRules.SetValue(samples);
  auto delivery = std::make_shared<Arrangement::GameRulesConfig>();
  delivery->Goal = Arrangement::Goal::DeliveredObjects;
  hud->GameRules.SetValue(delivery);
  EXPECT_EQ(heard, (std::vector<Arrangement::Goal>{Arrangement::Goal::Samples, Arrangement::Goal::DeliveredObjects}));
  EXPECT_EQ(MatchRules::Current().Goal, Arrangement::Goal::DeliveredObjects)
      << "set through the model, read by match play";

  // Only the match rules object is destroyed. The indicator lives on through the model, so reading
  // it afterwards is valid.
  engine::DestroyImmediate(MatchRules::Instance()->gameObject());
  EXPECT_EQ(hud->GameRules.Value(), delivery) << "the model keeps the indicator it shows";
}

TEST_F(PlayerIndicatorsTest, ListenerOfADestroyedOwnerIsSkipped) {
  Hud::ValueIndicatorInt wave;
  // A bare component serves as the owner. The indicator itself is a local and outlives it, which
  // is the case where a stale listener could be called.
  auto* view = engine::GameObject::Create("view")->AddComponent<engine::Component>();
  std::vector<int> heard;
  wave.AddListenerAndRun(view, [&](int v) { heard.push_back(v); });
  wave.SetValue(1);
  engine::DestroyImmediate(view->gameObject());
  wave.SetValue(2);
  // 0 comes from running the listener as it is added and 1 from the first write. The 2 is written
  // after the owner is gone and is not delivered.
  EXPECT_EQ(heard, (std::vector<int>{0, 1}));
}

TEST_F(PlayerIndicatorsTest, AListenerThatThrowsReachesTheWriterAfterTheValueIsStored) {
  Hud::ValueIndicatorInt timer;
  timer.Add([](int) { throw std::runtime_error("view failed"); });
  // The value is stored before the listeners run, and the exception is passed on to whoever called
  // SetValue. A writer that catches it must expect the new value to be in place.
  EXPECT_THROW(timer.SetValue(5), std::runtime_error);
  EXPECT_EQ(timer.Value(), 5);
}

}  // namespace
