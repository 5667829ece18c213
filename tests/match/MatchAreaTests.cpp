// Match areas: the server's loading and unloading steps with the crate stack, the local
// player's trigger controller that decides what to ask for, and the ammunition zone.

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "match/AmmoReplenishmentTrigger.h"
#include "match/ClientAvatar.h"
#include "match/InTriggerController.h"
#include "match/PortableItem.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "match/SupplyVisual.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerInputController.h"
#include "seams/TutorialAPI.h"
#include "tests/match/ItemNetFixture.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

using Location = InTriggerController::Location;
using StoreEvent = InTriggerController::StoreTriggerEvent;

// ---------------------------------------------------------------------------------------------
// The server's side of the supply areas.

class SupplyAreaTest : public matchtest::ItemNetTest {
 public:
  SupplyAreaTest() {
    extraTemplate = engine::GameObject::CreateTemplate("Unloading");
    extraTemplate->AddComponent<engine::NetworkIdentity>();
    auto* visual = extraTemplate->AddComponent<SupplyVisual>();
    // Four crates, all inactive, so an empty stack would read as "0000" and each crate handed in
    // can be seen switching on one more.
    for (int i = 0; i < 4; ++i) {
      auto* crate = engine::GameObject::Create("crate " + std::to_string(i), extraTemplate->transform());
      crate->SetActive(false);
      visual->VisualObjects.emplace_back(crate);
    }
    extraTemplate->AddComponent<SupplyUnloadingArea>();
    Connect();

    // The loading area stands under the arrangement of the delivery mode.
    auto* level = MakeArrangement("Supplies");
    loading = engine::GameObject::Create("Loading", level->transform())->AddComponent<SupplyLoadingArea>();
    // The unloading area is spawned on the network, unlike the loading area, which gives the
    // client a stack of its own for the test to look up with CopyOf.
    engine::GameObject* made = engine::Instantiate(extraTemplate, server->transform());
    EXPECT_TRUE(server->server()->Spawn(made));
    unloading = made->GetComponent<SupplyUnloadingArea>();
    record = ClientAvatar::CreateInServer("player-1", ServerPlayer(), "Player", "", 0);
    Sync();
  }

  // Counts by asking the items who carries them. The tests read it before Sync(), whereas the
  // avatars' TakenItems are compared only after it.
  int ItemsCarried() const { return PortableItem::CountCarriedBy(ServerPlayer()); }

  SupplyLoadingArea* loading = nullptr;
  SupplyUnloadingArea* unloading = nullptr;
  // The server's record made for ServerPlayer(). It has its own count of unloaded items beside the
  // avatar's, and a delivery has to raise both.
  ClientAvatar* record = nullptr;
};

TEST_F(SupplyAreaTest, ALoadingAreaHandsOutOneCrateARequestUpToTheLimit) {
  struct Case {
    int limit;
    int requests;
    int carried;
  };
  // What is carried is the smaller of limit and requests: three requests at limit 1 give 1, two at
  // limit 3 give 2, and five at limit 3 give 3.
  for (const Case& c : {Case{1, 3, 1}, Case{3, 2, 2}, Case{3, 5, 3}}) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", " << c.requests << " requests");
    SetRules(c.limit);
    // Requests of one frame count the crates handed out before the carriers' lists catch up.
    for (int i = 0; i < c.requests; ++i) loading->ActionFromClientInServer(*ServerPlayer());
    EXPECT_EQ(ItemsCarried(), c.carried);
    Sync();
    EXPECT_EQ(ServerAvatar()->TakenItems.size(), static_cast<std::size_t>(c.carried));
    EXPECT_EQ(HudCount(), c.carried) << "the owner's HUD";
    for (const auto& taken : ClientAvatarCopy()->TakenItems) {
      auto* crate = dynamic_cast<PortableItem*>(taken.get());
      ASSERT_NE(crate, nullptr);
      EXPECT_EQ(crate->SpriteIconName(), "Supplies") << "the mode of the arrangement above the area";
    }
    // Empties the hands before the next case. Otherwise the crate from the first case would add to
    // the two requests of the second and give 3 instead of 2.
    unloading->ActionFromClientInServer(*ServerPlayer());
    Sync();
  }
}

TEST_F(SupplyAreaTest, AnUnloadingAreaTakesEveryCarriedCrateStacksItAndCountsItTwice) {
  SetRules(3);
  loading->ActionFromClientInServer(*ServerPlayer());
  loading->ActionFromClientInServer(*ServerPlayer());
  Sync();
  ASSERT_EQ(HudCount(), 2);
  std::vector<PortableItem*> crates;
  // The pointers are copied first because unloading empties TakenItems, and the crates' own state
  // is checked afterwards.
  for (const auto& taken : ServerAvatar()->TakenItems) crates.push_back(dynamic_cast<PortableItem*>(taken.get()));

  unloading->ActionFromClientInServer(*ServerPlayer());
  // The server's side is complete as soon as the call returns. What the owner sees is checked only
  // after the Sync() below.
  for (PortableItem* crate : crates) EXPECT_EQ(crate->CurrentState(), PortableItem::State::Pool);
  EXPECT_TRUE(ServerAvatar()->TakenItems.empty());
  EXPECT_EQ(ServerAvatar()->UnloadedItemsCount(), 2);
  EXPECT_EQ(record->UnloadedItemsCount(), 2);
  EXPECT_EQ(unloading->Stack()->CountObjects(), 2);
  Sync();
  EXPECT_EQ(HudCount(), 0);
  EXPECT_EQ(ClientAvatarCopy()->UnloadedItemsCount(), 2) << "the owner hears its count";
  auto* stack = CopyOf<SupplyVisual>(unloading->Stack());
  ASSERT_NE(stack, nullptr);
  // One character for each crate object in order, so "1100" means that the first two of four are
  // shown.
  std::string shown;
  for (const auto& crate : stack->VisualObjects) shown += crate->activeSelf() ? '1' : '0';
  EXPECT_EQ(shown, "1100");

  // Handing in nothing changes nothing; the pooled crates are handed out again, not made anew.
  const std::size_t items = PortableItem::AllPortableItems().size();
  unloading->ActionFromClientInServer(*ServerPlayer());
  EXPECT_EQ(record->UnloadedItemsCount(), 2);
  loading->ActionFromClientInServer(*ServerPlayer());
  Sync();
  EXPECT_EQ(PortableItem::AllPortableItems().size(), items);
  EXPECT_EQ(HudCount(), 1);
  unloading->ActionFromClientInServer(*ServerPlayer());
  Sync();
  shown.clear();
  for (const auto& crate : stack->VisualObjects) shown += crate->activeSelf() ? '1' : '0';
  // The third crate adds to the two already stacked, so the stack keeps its contents between
  // deliveries.
  EXPECT_EQ(shown, "1110");
  EXPECT_EQ(record->UnloadedItemsCount(), 3);
}

// ---------------------------------------------------------------------------------------------
// The local player's trigger controller.

struct Requests {
  // Requests in the order they were made. The pointers refer to objects the test created and are
  // compared by address.
  std::vector<engine::NetworkIdentity*> takes;
  int drops = 0;
  std::vector<AbstractArea*> actions;
};
// The hooks below capture nothing and reach the running test's list through this pointer. It is
// set only while a TriggerControllerTest lives, so no request may be sent outside that time.
Requests* recorded = nullptr;

class TriggerControllerTest : public testsupport::EngineTest {
 public:
  TriggerControllerTest() {
    engine::Debug::SetConsoleOutput(false);
    recorded = &requests;
    // With the three hooks replaced, a request is recorded and goes no further: no item is taken
    // and no count changes unless the test changes it.
    InTriggerController::SendTakePortableItem = [](engine::NetworkIdentity* item) { recorded->takes.push_back(item); };
    InTriggerController::SendDropPortableItem = [] { ++recorded->drops; };
    AbstractArea::SendActionInArea = [](AbstractArea& area) { recorded->actions.push_back(&area); };
    engine::GameObject::Create("Input")->AddComponent<PlayerInputController>();
  }
  ~TriggerControllerTest() override { recorded = nullptr; }

  // The local player at the origin, facing +z.
  InTriggerController* Player(bool alive) {
    auto* rig = engine::GameObject::Create("Rig");
    // The health is set before the controller is added, so the controller never sees the player in
    // another state.
    rig->AddComponent<unittest::PlainHitPoints>()->HP.Health = alive ? 100 : 0;
    return rig->AddComponent<InTriggerController>();
  }
  // An item lying at `at`, as a client sees it.
  PortableItem* ItemAt(engine::Vector3 at) {
    auto* go = engine::GameObject::Create("item");
    go->AddComponent<engine::NetworkIdentity>();
    auto* item = go->AddComponent<PortableItem>();
    // The item needs one more frame to land, so a test must step once before it expects the item
    // to be found.
    item->SpawnLandPos(at);
    return item;
  }
  template <class Area>
  Area* AreaAt(engine::Vector3 at) {
    auto* go = engine::GameObject::Create("area");
    go->transform()->SetPosition(at);
    auto* area = go->AddComponent<Area>();
    area->Visual = engine::GameObject::Create("marker", go->transform());
    return area;
  }
  // Uses the same rules setter as the network tests, but asks for all three arguments, so each
  // test here states its rules in full.
  static void SetRules(int limit, bool autoTake, bool canThrow) {
    matchtest::ItemNetTest::SetRules(limit, autoTake, canThrow);
  }
  // No crate is put into the player's hands. The count on the HUD is all the tests set, and the
  // controller's choices follow from it.
  static void SetCarried(int count) {
    PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(count);
  }
  static PlayerIndicatorsController::ButtonPlayerAction Button() {
    return PlayerIndicatorsController::Instance()->ActionButtonVisible.Value();
  }

  Requests requests;
  testsupport::MatchState _matchState;
};

TEST_F(TriggerControllerTest, EachFrameTheControllerAsksForWhatThePlayerCanDoWhereItStands) {
  enum class Place { Nowhere, Loading, Unloading };
  // A row gives the situation first and then the requests expected from a single frame. The fields
  // are filled by position, so a new one in the middle shifts the values of each row.
  struct Case {
    const char* name;
    int limit;
    bool autoTake;
    bool canThrow;
    int carried;
    bool alive;
    // Without a value, no item exists in the level at all, which differs from an item lying behind
    // the player.
    std::optional<engine::Vector3> item;
    Place place;
    bool press;
    // What it asks for this frame.
    bool takes;
    bool loads;
    bool unloads;
    bool drops;
  };
  // Both spots are 2 units from the player, so only the direction decides whether the item is
  // seen.
  const engine::Vector3 ahead{0.f, 0.f, 2.f};
  const engine::Vector3 behind{0.f, 0.f, -2.f};
  // The last four values of a row are takes, loads, unloads and drops. In "full hands take
  // nothing", limit 1 with 1 carried and an item ahead ends in false, false, true, false: the item
  // stays and only the unloading area is asked. The last two rows show the order of precedence for
  // the button, where an area or an item in reach comes before the drop.
  const std::vector<Case> cases = {
      {"samples mode: walking up to an item takes it", INT_MAX, true, false, 0, true, ahead, Place::Nowhere, false,
       true, false, false, false},
      {"without auto-take the item waits for the button", 5, false, false, 0, true, ahead, Place::Nowhere, false, false,
       false, false, false},
      {"without auto-take the button takes it", 5, false, false, 0, true, ahead, Place::Nowhere, true, true, false,
       false, false},
      {"an item behind the player is not seen", 5, true, false, 0, true, behind, Place::Nowhere, true, false, false,
       false, false},
      {"a dead player takes nothing but still uses areas", 5, true, false, 0, false, ahead, Place::Loading, false,
       false, true, false, false},
      {"full hands take nothing", 1, true, false, 1, true, ahead, Place::Unloading, false, false, false, true, false},
      {"a loading area with empty hands", 1, true, false, 0, true, std::nullopt, Place::Loading, false, false, true,
       false, false},
      {"a loading area with a crate in hand", 1, true, false, 1, true, std::nullopt, Place::Loading, false, false,
       false, false, false},
      {"an unloading area with crates", 3, true, false, 2, true, std::nullopt, Place::Unloading, false, false, false,
       true, false},
      {"an unloading area with empty hands", 3, true, false, 0, true, std::nullopt, Place::Unloading, false, false,
       false, false, false},
      {"the button drops a crate away from areas", 1, true, true, 1, true, std::nullopt, Place::Nowhere, true, false,
       false, false, true},
      {"no drop where the rules keep crates in hand", 1, true, false, 1, true, std::nullopt, Place::Nowhere, true,
       false, false, false, false},
      {"no drop without the button", 1, true, true, 1, true, std::nullopt, Place::Nowhere, false, false, false, false,
       false},
      {"a loading area takes the button from the drop", 2, true, true, 1, true, std::nullopt, Place::Loading, true,
       false, true, false, false},
      {"an item in reach takes the button from the drop", 2, false, true, 1, true, ahead, Place::Nowhere, true, true,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests = {};
    SetRules(c.limit, c.autoTake, c.canThrow);
    SetCarried(c.carried);
    // The indicators are one shared instance, so the button from the previous case would still be
    // set. After this reset, a TakeObject found below comes from the present case.
    PlayerIndicatorsController::Instance()->ActionButtonVisible.SetValue(
        PlayerIndicatorsController::ButtonPlayerAction::Null);
    // Collects what the case creates, so that its end can clear the level. An item or area left
    // over could answer for the next case.
    std::vector<engine::GameObject*> made;
    InTriggerController* player = Player(c.alive);
    made.push_back(player->gameObject());
    PortableItem* item = nullptr;
    if (c.item) {
      item = ItemAt(*c.item);
      made.push_back(item->gameObject());
    }
    // The areas are made only after this step. An area asks at most once a second, so one already
    // asked in the landing frame would stay silent in the frame being measured.
    Step();  // the item lands
    // Both kinds stand in the level; the player stands in one of them at most.
    auto* loading = AreaAt<SupplyLoadingArea>(c.place == Place::Loading ? engine::Vector3(1.f, 0.f, 0.f)
                                                                        : engine::Vector3(50.f, 0.f, 0.f));
    // The chosen area stands 1 unit from the player and the other one 50 units away, in opposite
    // directions, so the two are never in reach together.
    auto* unloading = AreaAt<SupplyUnloadingArea>(c.place == Place::Unloading ? engine::Vector3(-1.f, 0.f, 0.f)
                                                                              : engine::Vector3(-50.f, 0.f, 0.f));
    made.push_back(loading->gameObject());
    made.push_back(unloading->gameObject());
    // The controller was already running while the item landed. Whatever it asked for then is
    // dropped, so the checks below count one frame only.
    requests = {};
    if (c.press) engine::Input::Scripted().PressKey(engine::KeyCode::E);
    Step();

    EXPECT_EQ(!requests.takes.empty(), c.takes);
    if (c.takes) {
      // The exact count matters as well as the target: one frame may send no more than one take.
      ASSERT_EQ(requests.takes.size(), 1u);
      EXPECT_EQ(requests.takes[0], item->netIdentity());
    }
    // Counts by address, so a request sent to the distant area is noticed as well as a missing one
    // to the near area.
    auto asked = [&](AbstractArea* area) { return std::count(requests.actions.begin(), requests.actions.end(), area); };
    EXPECT_EQ(asked(loading), c.loads ? 1 : 0);
    EXPECT_EQ(asked(unloading), c.unloads ? 1 : 0);
    EXPECT_EQ(requests.drops, c.drops ? 1 : 0);
    // The markers depend on the count and the limit, not on where the player stands. With limit 2
    // and 1 carried both are visible; with limit 1 and 1 carried only the unloading area is.
    EXPECT_EQ(loading->Visible(), c.carried < c.limit);
    EXPECT_EQ(unloading->Visible(), c.carried > 0);
    // The button offers the item only where it is not taken by itself. The one row with an item
    // behind the player has auto-take on and is skipped here; a row like it without auto-take
    // would need the direction in this condition.
    if (c.item && !c.autoTake && c.alive && c.carried < c.limit) {
      EXPECT_EQ(Button(), PlayerIndicatorsController::ButtonPlayerAction::TakeObject);
    }
    // Released before the next case, so that a press there is a new one and a case without a press
    // starts with the key up.
    engine::Input::Scripted().ReleaseKey(engine::KeyCode::E);
    for (engine::GameObject* go : made) engine::DestroyImmediate(go);
    Step();
  }
}

TEST_F(TriggerControllerTest, StandingInAnAreaAsksAtMostOncePerSecond) {
  SetRules(1, true, false);
  // The hook only records, so the count stays at 0 however often the area is asked, and the player
  // remains able to load throughout.
  SetCarried(0);
  InTriggerController* player = Player(true);
  auto* loading = AreaAt<SupplyLoadingArea>({0.5f, 0.f, 0.5f});
  // A second area of the same kind, out of reach, shows that the request goes to the area the
  // player stands in.
  auto* far = AreaAt<SupplyLoadingArea>({30.f, 0.f, 0.f});
  (void)player;
  StepFrames(150);  // 2.5 s
  // 150 frames in 2.5 s make requests at about 0, 1 and 2 s. The fourth would be due at 3 s, after
  // the end.
  EXPECT_EQ(std::count(requests.actions.begin(), requests.actions.end(), loading), 3);
  EXPECT_EQ(std::count(requests.actions.begin(), requests.actions.end(), far), 0);
}

TEST_F(TriggerControllerTest, AnAreaIsNearOnlyStrictlyInsideItsRadius) {
  auto* area = AreaAt<SupplyUnloadingArea>({10.f, 0.f, 10.f});
  area->Radius = 2.f;
  auto* probe = engine::GameObject::Create("probe")->transform();
  struct Case {
    engine::Vector3 at;
    bool near;
  };
  // With radius 2 around (10, 0, 10), the first point is 1.9 away and near, the second exactly 2
  // and therefore not near. The third is about 1.73 away and near, and the last about 4.24 and
  // outside.
  for (const Case& c : {Case{{10.f, 0.f, 11.9f}, true}, Case{{12.f, 0.f, 10.f}, false}, Case{{11.f, 1.f, 11.f}, true},
                        Case{{13.f, 0.f, 13.f}, false}}) {
    probe->SetPosition(c.at);
    EXPECT_EQ(SupplyUnloadingArea::FindNearbyArea(*probe) == area, c.near) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  EXPECT_EQ(SupplyLoadingArea::FindNearbyArea(*probe), nullptr) << "each kind lists its own areas";
}

// ---------------------------------------------------------------------------------------------
// The ammunition zone and the player's locations.

class AmmoZoneTest : public testsupport::AnalyticsTest {
 public:
  AmmoZoneTest() {
    engine::Debug::SetConsoleOutput(false);
    // The callback captures this fixture, so its id is kept and the destructor removes it;
    // otherwise a later change of location would call into a destroyed object.
    listener = InTriggerController::TutorialEvents.Add([this](StoreEvent event) { tutorial.push_back(event); });
    TutorialAPI::TutorialEvents& events = TutorialAPI::Instance()->Events;
    // The facade has a separate event without arguments for each kind. Binding the matching
    // StoreEvent to each one gives a single list in order, which can be compared directly with
    // `tutorial`.
    auto hear = [this](StoreEvent event) { return [this, event] { facade.push_back(event); }; };
    events.EnteredWeaponsStoreTrigger.Add(hear(StoreEvent::EnteredWeaponsStoreTrigger));
    events.EnteredSkinsStoreTrigger.Add(hear(StoreEvent::EnteredSkinsStoreTrigger));
    events.EnteredMapStoreTrigger.Add(hear(StoreEvent::EnteredMapStoreTrigger));
    events.ExitStoreTrigger.Add(hear(StoreEvent::ExitStoreTrigger));
  }
  ~AmmoZoneTest() override { InTriggerController::TutorialEvents.Remove(listener); }

  // Keeps only the events whose name starts with "MoveLocation.", in the order they were sent, so
  // other analytics do not disturb the comparison.
  std::vector<std::string> MoveEvents() const {
    std::vector<std::string> names;
    for (const auto& event : first->events()) {
      if (event.name.rfind("MoveLocation.", 0) == 0) names.push_back(event.name);
    }
    return names;
  }
  static Location Current() { return PlayerIndicatorsController::Instance()->CurrentTriggerLocation.Value(); }

  std::vector<StoreEvent> tutorial;
  std::vector<StoreEvent> facade;  // heard on the tutorial facade
  int listener = 0;
};

TEST_F(AmmoZoneTest, WalkingThroughTheZoneEntersAndLeavesTheAmmoShop) {
  auto* zone = engine::GameObject::Create("AmmoZone");
  zone->transform()->SetPosition({5.f, 1.f, 0.f});
  auto* volume = zone->AddComponent<engine::BoxCollider>();
  // Centred on x = 5 and 2 units wide, so it spans x from 4 to 6. The player's sphere of radius
  // 0.3 overlaps it from about 3.7 to 6.3.
  volume->SetSize({2.f, 2.f, 2.f});
  volume->SetIsTrigger(true);
  zone->AddComponent<AmmoReplenishmentTrigger>();

  auto* player = engine::GameObject::Create("Player");
  player->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
  // Kinematic, because the loop places the body itself and gravity or contacts must not move it.
  player->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  auto* controller = player->AddComponent<InTriggerController>();
  EXPECT_EQ(Current(), Location::Battlefield);

  std::vector<Location> seen;
  // Goes from x = 0 to x = 10 in steps of 0.1, each short enough that the body is inside the zone
  // for many frames.
  for (int i = 0; i <= 100; ++i) {
    player->transform()->SetPosition({static_cast<float>(i) * 0.1f, 1.f, 0.f});
    Step(0.02f);
    // Only changes are recorded, so a location that flickered at the edge would make the list
    // longer than the three entries expected.
    if (seen.empty() || seen.back() != Current()) seen.push_back(Current());
  }
  EXPECT_EQ(seen, (std::vector<Location>{Location::Battlefield, Location::AmmoShop, Location::Battlefield}));
  EXPECT_TRUE(controller->InLocations.Value().empty());
  // The first event belongs to the starting location, before any zone is entered; after it there
  // is one for each change.
  EXPECT_EQ(MoveEvents(), (std::vector<std::string>{"MoveLocation.Battlefield", "MoveLocation.AmmoShop",
                                                    "MoveLocation.Battlefield"}));

  // A body without the controller leaves the zone alone.
  auto* other = engine::GameObject::Create("Crate");
  other->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
  other->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  // Placed in the middle of the zone once the player has left it, so a change of location now
  // could only come from this body.
  other->transform()->SetPosition({5.f, 1.f, 0.f});
  StepFrames(3, 0.02f);
  EXPECT_EQ(Current(), Location::Battlefield);
}

TEST_F(AmmoZoneTest, TheLargestZoneHeldIsTheLocationAndTheTutorialHearsEachChange) {
  // This zone has no collider. The test calls its enter and exit handlers itself with the player's
  // collider, so no physics step is involved.
  auto* ammo = engine::GameObject::Create("AmmoZone")->AddComponent<AmmoReplenishmentTrigger>();
  auto* player = engine::GameObject::Create("Player");
  auto* body = player->AddComponent<engine::SphereCollider>();
  auto* controller = player->AddComponent<InTriggerController>();
  tutorial.clear();
  // Stands in for a shop's trigger. MutableValue() gives the list itself, so the change has to be
  // announced separately with Invoke().
  auto enterShop = [&](Location shop) {
    controller->InLocations.MutableValue().push_back(shop);
    controller->InLocations.Invoke();
  };
  auto leaveShop = [&](Location shop) {
    // Removes one entry and needs the shop to be in the list, since erasing at end() is undefined.
    auto& list = controller->InLocations.MutableValue();
    list.erase(std::find(list.begin(), list.end(), shop));
    controller->InLocations.Invoke();
  };

  // The moves share one controller and run in order, each starting from the list the previous one
  // left, so they cannot be reordered or left out singly.
  struct Move {
    const char* name;
    std::function<void()> run;
    Location location;
    StoreEvent event;
  };
  // The ammo zone is entered after the weapon shop and yet the location stays WeaponShop, so the
  // latest entry does not simply win. Its entry is kept underneath and shows as AmmoShop once the
  // shop is left. The tutorial has no event for the ammo zone, so falling back to it is heard as
  // ExitStoreTrigger, just like the battlefield.
  const std::vector<Move> moves = {
      {"into the weapon shop", [&] { enterShop(Location::WeaponShop); }, Location::WeaponShop,
       StoreEvent::EnteredWeaponsStoreTrigger},
      {"into the ammo zone inside it", [&] { ammo->OnTriggerEnter(*body); }, Location::WeaponShop,
       StoreEvent::EnteredWeaponsStoreTrigger},
      {"out of the weapon shop", [&] { leaveShop(Location::WeaponShop); }, Location::AmmoShop,
       StoreEvent::ExitStoreTrigger},
      {"into the skins shop", [&] { enterShop(Location::SkinsShop); }, Location::SkinsShop,
       StoreEvent::EnteredSkinsStoreTrigger},
      {"into the maps shop", [&] { enterShop(Location::MapsShop); }, Location::MapsShop,
       StoreEvent::EnteredMapStoreTrigger},
      {"out of both", [&] { leaveShop(Location::MapsShop), leaveShop(Location::SkinsShop); }, Location::AmmoShop,
       StoreEvent::ExitStoreTrigger},
      {"out of the ammo zone", [&] { ammo->OnTriggerExit(*body); }, Location::Battlefield,
       StoreEvent::ExitStoreTrigger},
      {"out of it again", [&] { ammo->OnTriggerExit(*body); }, Location::Battlefield, StoreEvent::ExitStoreTrigger},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    // Both lists start empty for each move, so the comparison below covers this move alone.
    tutorial.clear();
    facade.clear();
    move.run();
    EXPECT_EQ(Current(), move.location);
    // A move that leaves the location unchanged must report too, such as entering the ammo zone
    // inside the weapon shop. The ASSERT also keeps back() from being called on an empty list.
    ASSERT_FALSE(tutorial.empty());
    // Only the last event is compared, because "out of both" announces two changes: leaving the
    // maps shop first falls back to the skins shop, and only then to the ammo zone.
    EXPECT_EQ(tutorial.back(), move.event);
    EXPECT_EQ(facade, tutorial) << "the facade hears the same";
  }
  EXPECT_TRUE(controller->InLocations.Value().empty()) << "a second exit removes nothing";
}

}  // namespace
