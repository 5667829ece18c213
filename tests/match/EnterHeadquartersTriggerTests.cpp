// The named-area volume: the local player's trigger controller walking in adds the area to his
// locations, walking out removes one occurrence of it, and the HUD shows the largest; bodies
// without the controller pass unseen.

#include <gtest/gtest.h>

#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "match/EnterHeadquartersTrigger.h"
#include "match/InTriggerController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using Location = PlayerIndicatorsController::TriggerLocationType;

class HeadquartersTest : public testsupport::EngineTest {
 protected:
  HeadquartersTest() {
    engine::Debug::SetConsoleOutput(false);
    GameObject* go = GameObject::Create("LocalPlayer");
    // Ten units left of the origin, well outside an area placed at 0, whose box spans -1 to 1.
    go->transform()->SetPosition(Vector3(-10.f, 1.f, 0.f));
    player = go->AddComponent<engine::CharacterController>();
    tracker = go->AddComponent<InTriggerController>();
    _tutorial = InTriggerController::TutorialEvents.Add(
        [this](InTriggerController::StoreTriggerEvent event) { tutorial.push_back(event); });
  }
  // The event list is static and outlives the fixture, and its handler captures this. Left
  // registered, it would be called on a destroyed object by a later test.
  ~HeadquartersTest() override { InTriggerController::TutorialEvents.Remove(_tutorial); }

  // A volume of the area, 2 units wide along x around `x`.
  EnterHeadquartersTrigger* Area(Location location, float x) {
    GameObject* go = GameObject::Create("Area");
    go->transform()->SetPosition(Vector3(x, 1.f, 0.f));
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->SetSize(Vector3(2.f, 4.f, 4.f));
    box->SetIsTrigger(true);
    auto* area = go->AddComponent<EnterHeadquartersTrigger>();
    // The location is set after the component is added, so it must be in place before a body
    // enters the volume.
    area->Location = location;
    return area;
  }
  // Walks the player along x to `x`, at 5 units per second.
  void WalkTo(float x) {
    // The cap of 400 moves, 40 units in all, ends the loop if something blocks the player. The
    // walk goes only towards larger x: for a target behind him there is no move, just the closing
    // step.
    for (int i = 0; i < 400 && player->transform()->position().x < x; ++i) {
      player->Move(Vector3(0.1f, 0.f, 0.f));
      Step(0.02f);
    }
    // One more frame after arrival gives the trigger calls of the last move time to come through.
    Step(0.02f);
  }
  Location Shown() { return PlayerIndicatorsController::Instance()->CurrentTriggerLocation.Value(); }

  engine::CharacterController* player = nullptr;
  InTriggerController* tracker = nullptr;
  std::vector<InTriggerController::StoreTriggerEvent> tutorial;

 private:
  int _tutorial = 0;
};

TEST_F(HeadquartersTest, WalkingThroughAnAreaShowsItWhileInsideAndTheBattlefieldAfter) {
  Area(Location::WeaponShop, 0.f);
  WalkTo(0.f);
  EXPECT_EQ(tracker->InLocations.Value(), std::vector<Location>{Location::WeaponShop});
  EXPECT_EQ(Shown(), Location::WeaponShop);
  // The far face of the box is at x 1, so at 5 the player has left it completely.
  WalkTo(5.f);
  EXPECT_TRUE(tracker->InLocations.Value().empty());
  EXPECT_EQ(Shown(), Location::Battlefield);
  // The list covers the whole walk, so an event raised twice or in the wrong order would fail here
  // as well.
  EXPECT_EQ(tutorial, (std::vector<InTriggerController::StoreTriggerEvent>{
                          InTriggerController::StoreTriggerEvent::EnteredWeaponsStoreTrigger,
                          InTriggerController::StoreTriggerEvent::ExitStoreTrigger}));
}

TEST_F(HeadquartersTest, TheLargestAreaWinsAndLeavingRemovesOneOccurrence) {
  // The maps shop inside the base, a second base volume overlapping the first, and an ammo shop.
  struct Move {
    bool enter;
    int volume;  // index below
    Location shown;
    std::vector<Location> inside;
  } moves[] = {
      {true, 0, Location::Base, {Location::Base}},
      {true, 3, Location::Base, {Location::Base, Location::AmmoShop}},
      {true, 1, Location::Base, {Location::Base, Location::AmmoShop, Location::Base}},
      {true, 2, Location::MapsShop, {Location::Base, Location::AmmoShop, Location::Base, Location::MapsShop}},
      {false, 2, Location::Base, {Location::Base, Location::AmmoShop, Location::Base}},
      {false, 0, Location::Base, {Location::AmmoShop, Location::Base}},
      {false, 1, Location::AmmoShop, {Location::AmmoShop}},
      {false, 3, Location::Battlefield, {}},
  };
  // The volumes stand far from the player, and the handlers are called directly. No frame is
  // stepped in this test, so the list and the shown location must both change within the call
  // itself.
  EnterHeadquartersTrigger* volumes[] = {Area(Location::Base, 40.f), Area(Location::Base, 50.f),
                                         Area(Location::MapsShop, 60.f), Area(Location::AmmoShop, 70.f)};
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << (m.enter ? "enter " : "exit ") << m.volume);
    if (m.enter) {
      volumes[m.volume]->OnTriggerEnter(*player);
    } else {
      volumes[m.volume]->OnTriggerExit(*player);
    }
    EXPECT_EQ(tracker->InLocations.Value(), m.inside);
    EXPECT_EQ(Shown(), m.shown);
  }
}

TEST_F(HeadquartersTest, BodiesWithoutTheTrackerAndStrayExitsChangeNothing) {
  EnterHeadquartersTrigger* shop = Area(Location::SkinsShop, 0.f);
  // It has a collider but no InTriggerController, so there is no location list the area could add
  // to.
  auto* stranger = GameObject::Create("Stranger")->AddComponent<engine::BoxCollider>();
  shop->OnTriggerEnter(*stranger);
  EXPECT_TRUE(tracker->InLocations.Value().empty());
  // Removing from an empty list must do nothing, neither fail nor change what is shown.
  shop->OnTriggerExit(*player);  // never entered
  EXPECT_TRUE(tracker->InLocations.Value().empty());
  EXPECT_EQ(Shown(), Location::Battlefield);
  shop->OnTriggerEnter(*player);
  // The player is inside at this point, so the stranger's exit must not take away the entry that
  // belongs to him.
  shop->OnTriggerExit(*stranger);
  EXPECT_EQ(tracker->InLocations.Value(), std::vector<Location>{Location::SkinsShop});
  EXPECT_EQ(Shown(), Location::SkinsShop);
}

}  // namespace
