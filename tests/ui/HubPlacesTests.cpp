// The home base's places: a touch on a place's button walks the player there, so the HUD shows
// that place's button and the tutorial hears the shop entered; outside, it hears it left.

#include "flow/HubPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/HudFixture.h"
#include "ui/ClientWindows.h"
#include "ui/GameplayHUD.h"

namespace {

// Subscribes to three of the tutorial's store triggers and writes a word into heard whenever one
// fires, so the test can check both which triggers fired and in what order.
class HubPlacesTest : public testsupport::EngineTest {
 protected:
  HubPlacesTest() {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    hudtest::ClientBasics<EmptyPlayerDataConroller>();
    TutorialAPI::TutorialEvents& events = TutorialAPI::Instance()->Events;
    _handlers = {events.EnteredWeaponsStoreTrigger.Add([this] { heard.push_back("weapons"); }),
                 events.EnteredMapStoreTrigger.Add([this] { heard.push_back("maps"); }),
                 events.ExitStoreTrigger.Add([this] { heard.push_back("out"); })};
  }
  ~HubPlacesTest() override {
    TutorialAPI::TutorialEvents& events = TutorialAPI::Instance()->Events;
    // The handlers capture this, so they are removed by the ids that Add returned, in the order
    // _handlers was filled; one left behind would write into a destroyed fixture if its trigger
    // fired again.
    events.EnteredWeaponsStoreTrigger.Remove(_handlers[0]);
    events.EnteredMapStoreTrigger.Remove(_handlers[1]);
    events.ExitStoreTrigger.Remove(_handlers[2]);
  }
  // False means either that no button carries the label or that the click was refused. menu must
  // be set first, because it is dereferenced.
  bool Touch(const char* label) {
    engine::Button* button = ClientWindows::FindButton(*menu, label);
    return button != nullptr && ClientWindows::Click(*button);
  }
  static bool Shown(const engine::Ref<engine::Button>& button) {
    return button && button->gameObject()->activeInHierarchy();
  }

  engine::GameObject* menu = nullptr;
  std::vector<std::string> heard;

 private:
  std::vector<int> _handlers;
};

TEST_F(HubPlacesTest, APlacesButtonWalksThePlayerThereAndTheHudAndTheTutorialFollow) {
  menu = engine::GameObject::Create("BaseMenu");
  menu->AddComponent<engine::Canvas>();
  HubPlaces::Build(*menu);
  GameGUIManager* hud = GameplayHUD::Build();
  StepFrames(2);
  EXPECT_EQ(PlayerIndicatorsController::Instance()->CurrentTriggerLocation.Value(), HubPlaces::Location::Base)
      << "the player starts in the base";
  // Drops anything heard while the scene started, so the last check covers the three walks alone.
  heard.clear();
  EXPECT_FALSE(Shown(hud->ButtonShop));
  EXPECT_TRUE(Shown(hud->ButtonPlay));

  ASSERT_TRUE(Touch(HubPlaces::kWeaponShop));
  // Five frames make 0.25 s, which is still on the way; the six after them bring it to 0.55 s, by
  // which time the player has arrived.
  StepFrames(5, 0.05f);
  EXPECT_FALSE(Shown(hud->ButtonShop)) << "still walking";
  StepFrames(6, 0.05f);
  EXPECT_TRUE(Shown(hud->ButtonShop));
  ASSERT_TRUE(Touch(HubPlaces::kMapsShop));
  StepFrames(12, 0.05f);
  EXPECT_FALSE(Shown(hud->ButtonShop));
  EXPECT_TRUE(Shown(hud->ButtonMap));
  ASSERT_TRUE(Touch(HubPlaces::kOutside));
  StepFrames(12, 0.05f);
  EXPECT_FALSE(Shown(hud->ButtonMap));
  // The whole list is compared, so walking from one shop straight to the other must not report
  // "out" in between.
  EXPECT_EQ(heard, (std::vector<std::string>{"weapons", "maps", "out"}));
}

}  // namespace
