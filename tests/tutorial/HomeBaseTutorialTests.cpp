// The home base's tutorial as a player follows it, over the online store on a backend in
// memory: after the tutorial battle the player walks to the maps shop and out, into the weapon
// shop, whose carousel the tutorial drives, buys the first weapon with the free coins, takes
// the free status and types a name; each part saves its keys as a finished tutorial holds them.
// The player only reads the tutorial window and touches its highlighted hole.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/OnlinePlayfabController.h"
#include "economy/Inventory.h"
#include "flow/HubPlaces.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "player/WeaponSettings.h"
#include "seams/TutorialAPI.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/backend/FakeBackend.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/HomeBaseTutorial.h"
#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialTriggersRegistration.h"
#include "ui/GameplayHUD.h"
#include "ui/PlayerBadgeView.h"
#include "ui/UIManager.h"
#include "ui/WeaponShop.h"

namespace {

using engine::GameObject;
using tutorial::HomeBaseTutorial;

class HomeBaseTutorialTest : public testsupport::AnalyticsTest {
 protected:
  HomeBaseTutorialTest() : api(std::make_shared<FakeBackend>()) {
    engine::Debug::SetConsoleOutput(false);
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    OnlinePlayfabController::ResetForTests();
    OnlinePlayfabController::DeviceIdOverride = "device-1";
    OnlinePlayfabController::ClientConfigLoader = [] {
      return engine::FromResult(std::optional<backend::ClientConfig>(backend::ClientConfig{7, 3, {"Linux"}}));
    };
    backend::BackendApi::Install(api);
    engine::Application::SetPlatform("Linux");
    GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    UIManager::RegisterTemplates();
    tutorial::RegisterTriggerAndListenerKinds();
    tutorial::RegisterTutorialActions();
    Localization::Instanse()->Rewrite("Tutorial.Base.Carousel|Swipe to the sniper rifle\n");

    // The shop's weapons as the game ships them, by shop item id.
    weapons = tutorialtest::RegisterCatalogue(
        {{"Machete", 0, 5}, {"SVD", 1, 2}, {"AK47", 1, 3}, {"Remington870", 2, 4}, {"F1Grenade", 4, 6}});
    api->store = {{"SVD", {{"SC", 2600}}},
                  {"AK47", {{"SC", 1200}}},
                  {"Remington870", {{"SC", 1800}}},
                  {"F1Grenade", {{"SC", 900}}}};
    // What the battle left: its coins, the starter weapon and the three free containers.
    api->info.VirtualCurrency["SC"] = 530;
    api->inventory.VirtualCurrency["SC"] = 530;
    for (const char* id : {"Machete"}) {
      api->info.Inventory.push_back({id, "Weapon", std::nullopt});
      api->inventory.Inventory.push_back({id, "Weapon", std::nullopt});
    }
    for (const char* id : {TutorialAPI::kMoneyToBuyMapContainer, TutorialAPI::kMoneyToBuyWeaponContainer,
                           TutorialAPI::kFreeStatusContainer}) {
      api->info.Inventory.push_back({id, "TutorialContainer", std::nullopt});
      api->inventory.Inventory.push_back({id, "TutorialContainer", std::nullopt});
    }
    api->unlock.VirtualCurrency["SC"] = 1200;
    api->info.UserData["UserState"] = R"({"SelectedWeapons":["Machete"]})";
  }
  ~HomeBaseTutorialTest() override {
    backend::BackendApi::Install(nullptr);
    OnlinePlayfabController::ResetForTests();
    tutorial::StepPartKinds<tutorial::AbstractAction>::Clear();
    tutorial::StepPartKinds<tutorial::AbstractEventListener>::Clear();
    tutorial::StepPartKinds<tutorial::AbstractTrigger>::Clear();
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // The store logged in, holding the keys of a player back from the tutorial battle, the
  // loadout the battle gave, and the base: its places, HUD, badge and tutorial.
  void OpenBase() {
    store = GameObject::Create("[PlayfabController]")->AddComponent<OnlinePlayfabController>();
    ASSERT_TRUE(StepUntil([this] { return store->AuthenticatedTask().IsCompleted() && !store->WeaponsPrices.empty(); },
                          400, 0.1f));
    OrderedKeySet& keys = store->TutorialMainState.MutableValue();
    for (const char* key : {"Step1Completed", "Wave1Completed", "Step3Completed", "Wave2Completed", "Step5Completed",
                            "Wave3Completed", "Step8Completed", "TutorialArenaCompleted"}) {
      keys.Add(key);
    }
    auto* loadout = GameObject::Create("Inventory")->AddComponent<Inventory>();
    loadout->_activeWeapons = {"Machete", "AK47", "Remington870"};
    loadout->LoadingFromPlayerPrefs = false;
    loadout->Init();

    GameObject* menu = GameObject::Create("BaseMenu");
    menu->AddComponent<engine::Canvas>();
    HubPlaces::Build(*menu);
    GameGUIManager* hud = GameplayHUD::Build();
    ASSERT_NE(hud, nullptr);
    PlayerBadgeView::Build(*hud->PlayerBadge);
    runner = HomeBaseTutorial::Build(hud);
    StepFrames(3);
  }

  // The player: reads the window each frame and touches the highlighted hole (a field it
  // touches gets a name typed into it), then looks again a moment later.
  void Follow(const std::function<bool()>& until, int maxFrames = 3000) {
    auto* window = runner->tutorialWindowController.get();
    int wait = 0;
    for (int frame = 0; frame < maxFrames && !until(); ++frame) {
      Step(0.05f);
      if (wait > 0) {
        --wait;
        continue;
      }
      tutorial::authoring::WindowReading reading = tutorial::authoring::Read(*window);
      if (reading.shown && !reading.text.empty() && (texts.empty() || texts.back() != reading.text)) {
        texts.push_back(reading.text);
      }
      if (!reading.highlight) continue;
      engine::EventSystem::current()->PointerDown(*reading.highlight, 0);
      engine::EventSystem::current()->PointerUp(0);
      for (engine::InputField* field : engine::FindObjectsOfType<engine::InputField>()) {
        if (!field->isFocused()) continue;
        while (!field->text().empty()) field->Backspace();  // the name the game made up goes
        field->Type("Hanna");
        field->DeactivateInputField();
      }
      wait = 6;
    }
  }
  std::vector<std::string> KeysFrom(const std::string& first) const {
    const OrderedKeySet& keys = store->TutorialMainState.Value();
    std::vector<std::string> after;
    bool seen = false;
    for (const std::string& key : keys) {
      seen = seen || key == first;
      if (seen) after.push_back(key);
    }
    return after;
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : api->calls) {
      if (call.rfind(prefix, 0) == 0) found.push_back(call.substr(prefix.size()));
    }
    return found;
  }

  std::shared_ptr<FakeBackend> api;
  std::vector<std::shared_ptr<WeaponSettings>> weapons;
  OnlinePlayfabController* store = nullptr;
  tutorial::TutorialManager* runner = nullptr;
  std::vector<std::string> texts;  // the bubbles the player read, in order
};

TEST_F(HomeBaseTutorialTest, APlayerBackFromTheBattleFollowsEveryStepAndBuysTheFirstWeaponWithTheFreeCoins) {
  OpenBase();
  ASSERT_NE(runner, nullptr);
  Follow([this] { return store->TutorialMainState.Value().Contains("TutorialCompleted"); });

  EXPECT_EQ(
      KeysFrom("Step13Completed"),
      (std::vector<std::string>{"Step13Completed", "TutorialMapsShopCompleted", "Step14Completed", "Step15Completed",
                                "Step21Completed", "TutorialWeaponsShopCompleted", "Step22Completed", "Step26Completed",
                                "TutorialStatusShopCompleted", "Step27Completed", "Step28Completed", "Step31Completed",
                                "TutorialNameInputCompleted", "Step32Completed", "TutorialCompleted"}))
      << "texts read: " << ::testing::PrintToString(texts);
  EXPECT_EQ(Calls("UnlockContainerItem:"),
            (std::vector<std::string>{TutorialAPI::kMoneyToBuyMapContainer, TutorialAPI::kMoneyToBuyWeaponContainer,
                                      TutorialAPI::kFreeStatusContainer}));
  EXPECT_EQ(Calls("PurchaseItem:"), std::vector<std::string>{"F1Grenade"});
  EXPECT_EQ(api->purchasePrices, std::vector<std::uint32_t>{900});
  EXPECT_EQ(store->StandardCoins.Value(), 530 + 1200 * 3 - 900) << "each container's coins in, the price out";
  EXPECT_TRUE(store->PurchasedWeapons.Value().Contains("F1Grenade"));
  const std::vector<std::string> names = Calls("UpdateUserTitleDisplayName:");
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "Hanna") << "the name typed in, after the one the game gave a nameless player";
  const auto saved = api->written.find("UserTutorial");
  ASSERT_NE(saved, api->written.end());
  EXPECT_NE(saved->second.find("TutorialCompleted"), std::string::npos) << "the keys reached the backend";
  EXPECT_TRUE(std::find(texts.begin(), texts.end(), "Swipe to the sniper rifle") != texts.end())
      << ::testing::PrintToString(texts);
  StepFrames(30, 0.1f);
  EXPECT_TRUE(runner->IsTutorialCompleted());
  EXPECT_FALSE(tutorial::authoring::Read(*runner->tutorialWindowController).shown);
}

// A player back in a later session resumes after the last step key saved.
TEST_F(HomeBaseTutorialTest, APlayerWhoLeftInTheWeaponShopResumesThereAndAFinishedOneSeesNoStep) {
  OpenBase();
  Follow([this] { return store->TutorialMainState.Value().Contains("Step15Completed"); });
  ASSERT_TRUE(store->TutorialMainState.Value().Contains("Step15Completed"));
  EXPECT_EQ(runner->GetStartingStepId(), 16);
  EXPECT_EQ(tutorial::TutorialManager::StartingStepIdFrom(store->TutorialMainState.Value()), 16);
  EXPECT_FALSE(runner->IsMainTutorialComplete());

  OrderedKeySet finished = store->TutorialMainState.Value();
  finished.Add("Step32Completed");
  EXPECT_EQ(tutorial::TutorialManager::StartingStepIdFrom(finished), 33);
}

}  // namespace
