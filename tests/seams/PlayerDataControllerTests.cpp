/*
 * Covers how the player's data store, the tutorial key set and the experience controller are found
 * and kept. The store is looked for in the scene, then made from a registered template, and
 * otherwise the offline one is used. Loading the scene "Next" is the tests' way of asking what
 * survives: whatever belongs to the old scene is gone afterwards, and Instanse() or instance()
 * must still answer.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::LogType;

// An online store as its template would carry it.
class TemplateStore : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "from-template"; }
};

class PlayerDataControllerTest : public testsupport::EngineTest {
 protected:
  PlayerDataControllerTest() {
    engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  }
  // Registered templates stay until cleared and would otherwise decide which store the next test
  // gets.
  ~PlayerDataControllerTest() override { engine::Resources::Clear(); }

  void LoadNextScene() {
    engine::SceneManager::LoadScene("Next");
    Step();
  }
};

TEST_F(PlayerDataControllerTest, WithoutTemplateOrSceneStoreTheOfflineStoreStandsInForTheRun) {
  PlayerDataController* store = PlayerDataController::Instanse();
  ASSERT_NE(dynamic_cast<EmptyPlayerDataConroller*>(store), nullptr);
  EXPECT_TRUE(HasLog(LogType::Log, "No template Managers/PlayerDataController"));
  EXPECT_TRUE(store->AuthenticatedTask().IsCompleted());
  EXPECT_EQ(store->ID(), "");
  store->AddExperience(50);
  EXPECT_FALSE(store->ExperienceData.Value().has_value()) << "the offline store changes nothing";

  LoadNextScene();
  // The same pointer after the load shows that the store lives on outside the scene.
  EXPECT_EQ(PlayerDataController::Instanse(), store);
}

TEST_F(PlayerDataControllerTest, StoreOfTheSceneOrOfTheTemplateComesFirst) {
  engine::GameObject* tmpl = engine::GameObject::CreateTemplate("PlayerDataController");
  tmpl->AddComponent<TemplateStore>();
  engine::Resources::RegisterObject("Managers/PlayerDataController", tmpl);

  auto* placed = engine::GameObject::Create("placed")->AddComponent<EmptyPlayerDataConroller>();
  // The template is already registered at this point, so getting the placed store proves that the
  // scene goes first.
  EXPECT_EQ(PlayerDataController::Instanse(), placed);

  LoadNextScene();  // the placed store goes with its scene
  PlayerDataController* made = PlayerDataController::Instanse();
  EXPECT_EQ(made->ID(), "from-template");
  // The store must be an instance made from the template, since changing the template itself would
  // affect later copies.
  EXPECT_FALSE(made->gameObject()->isTemplate());
  EXPECT_FALSE(HasLog(LogType::Log, "No template"));
  engine::DestroyImmediate(tmpl);
}

TEST_F(PlayerDataControllerTest, TutorialKeysEnumerateInTheOrderTheyWereAdded) {
  OrderedKeySet keys{"Step3Completed", "Step5Completed"};
  EXPECT_FALSE(keys.Add("Step3Completed"));
  EXPECT_TRUE(keys.Add("Step4Completed"));
  // Step4Completed was added last and so comes after Step5Completed: the order is that of adding,
  // not of sorting, and the refused duplicate leaves no second entry.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()),
            (std::vector<std::string>{"Step3Completed", "Step5Completed", "Step4Completed"}));
  EXPECT_TRUE(keys.Contains("Step5Completed"));
  keys.Clear();
  EXPECT_TRUE(keys.Empty());
  EXPECT_TRUE(keys.Add("Step3Completed")) << "a cleared set takes a key again";
}

TEST_F(PlayerDataControllerTest, FirstExperienceControllerIsTheInstanceForTheRun) {
  EXPECT_EQ(RPGController::instance(), nullptr);
  auto* controller = engine::GameObject::Create("rpg")->AddComponent<RPGController>();
  EXPECT_EQ(RPGController::instance(), controller);

  std::vector<std::string> completed;
  controller->MissionCompleted.Add(
      [&](const RPGController::MissionCompleteArgs& args) { completed.push_back(args.GameMode + "@" + args.Scene); });

  LoadNextScene();
  auto* second = engine::GameObject::Create("rpg again")->AddComponent<RPGController>();
  // The reference is taken before the frame in which the object destroys itself; afterwards the
  // raw pointer may no longer be used.
  engine::Ref<engine::GameObject> secondObject(second->gameObject());
  Step();
  EXPECT_FALSE(secondObject) << "a later controller removes itself";
  ASSERT_EQ(RPGController::instance(), controller);
  // The listener was added before the scene load, so hearing "Boss@Forest" shows that both the
  // controller and its subscribers were kept.
  RPGController::instance()->MissionCompleted.Invoke({"Boss", "Forest"});
  EXPECT_EQ(completed, (std::vector<std::string>{"Boss@Forest"}));
}

}  // namespace
