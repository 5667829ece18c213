/*
 * Tests the two halves of the tutorial: the TutorialAPI facade, which is made on demand and lives
 * through scene loads together with its events, and the TutorialManager runner, which ends with
 * its scene. Since the facade outlives its subscribers, listeners are tied to an owner.
 */
#include <gtest/gtest.h>

#include "foundations/OwnedListener.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "tests/support/EngineFixture.h"

namespace {

class TutorialTest : public testsupport::EngineTest {
 protected:
  TutorialTest() {
    engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  }
  void LoadNextScene() {
    engine::SceneManager::LoadScene("Next");
    Step();
  }
};

TEST_F(TutorialTest, FacadeIsMadeOnceAndKeepsItsWaveIndexAcrossScenes) {
  TutorialAPI* facade = TutorialAPI::Instance();
  EXPECT_EQ(facade->gameObject()->name(), "[TutorialAPI]");
  EXPECT_EQ(facade->CurrentWaveIndex(), 0);
  facade->SetCurrentWaveIndex(3);
  LoadNextScene();
  EXPECT_EQ(TutorialAPI::Instance(), facade);
  EXPECT_EQ(engine::FindObjectsOfType<TutorialAPI>().size(), 1u);
  EXPECT_EQ(TutorialAPI::Instance()->CurrentWaveIndex(), 3);
}

TEST_F(TutorialTest, ListenerOfADestroyedSubscriberIsSkipped) {
  // A bare component is enough here, as only its lifetime matters.
  auto* trigger = engine::GameObject::Create("trigger")->AddComponent<engine::Component>();
  int armour = 0;
  int heardByOthers = 0;
  TutorialAPI::TutorialEvents& events = TutorialAPI::Instance()->Events;
  AddOwnedListener(events.SpentArmorPointsMob, trigger, [&](int spent) { armour = spent; });
  events.SpentArmorPointsMob.Add([&](int) { ++heardByOthers; });
  events.SpentArmorPointsMob.Invoke(5);
  LoadNextScene();  // the trigger goes with its scene, the facade stays
  events.SpentArmorPointsMob.Invoke(9);
  EXPECT_EQ(armour, 5);
  // Both calls reach the unowned listener, while armour keeps the 5 of the first call because its
  // owner was gone before the 9.
  EXPECT_EQ(heardByOthers, 2);
}

TEST_F(TutorialTest, RunnerExistsOnlyInItsSceneAndCachesTheCompletedFlagEverySecond) {
  EXPECT_EQ(Tutorial::TutorialManager::Instance(), nullptr);
  auto* runner = engine::GameObject::Create("tutorial")->AddComponent<Tutorial::TutorialManager>();
  EXPECT_EQ(Tutorial::TutorialManager::Instance(), runner);
  Step();
  EXPECT_FALSE(runner->IsTutorialCompleted());

  // The tutorial pause freezes game time; the refresh runs on real time.
  engine::Time::SetTimeScale(0.f);
  // The key is added after the first frame has cached false, so only a later refresh can pick it
  // up.
  PlayerDataController::Instanse()->TutorialMainState.MutableValue().Add("TutorialCompleted");
  StepFrames(30);  // half a second
  EXPECT_FALSE(runner->IsTutorialCompleted()) << "the flag is a cache";
  // 30 and 31 frames of 1/60 s make about 1.02 s, just past the one-second refresh.
  StepFrames(31);
  EXPECT_TRUE(runner->IsTutorialCompleted());

  LoadNextScene();
  EXPECT_EQ(Tutorial::TutorialManager::Instance(), nullptr);
}

}  // namespace
