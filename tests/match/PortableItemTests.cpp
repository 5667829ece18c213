// Portable items: the server's state machine and what a client makes of each state, the icons,
// the ray that finds the ground, the nearby search and the items a dying player drops.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/PlayersManager.h"
#include "match/PortableItem.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "tests/match/ItemNetFixture.h"

namespace {

using State = PortableItem::State;

// Names a state for the failure trace. The switch has no default, so a compiler can warn when a
// new state is not handled; the last return serves values outside the enum.
const char* Name(State state) {
  switch (state) {
    case State::Fresh:
      return "fresh";
    case State::Unit:
      return "unit";
    case State::Ground:
      return "ground";
    case State::Player:
      return "player";
    case State::Pool:
      return "pool";
  }
  return "?";
}

class PortableItemTest : public matchtest::ItemNetTest {
 public:
  // Every test starts with the server and a client connected, so items can be looked at from both
  // sides.
  PortableItemTest() { Connect(); }

  // A ground box whose top lies at `top`, under (x, z).
  engine::BoxCollider* Ground(float x, float z, float top, int layer = 0) {
    auto* box = engine::GameObject::Create("ground")->AddComponent<engine::BoxCollider>();
    box->gameObject()->SetLayer(layer);
    box->SetSize({4.f, 1.f, 4.f});
    // The box is one unit high, so its centre lies half a unit below the top: a top of 2.5 puts it
    // at y = 2. It reaches two units to each side of (x, z).
    box->transform()->SetPosition({x, top - 0.5f, z});
    return box;
  }

  // Drives a new item into `state` on the server.
  PortableItem* ItemIn(State state) {
    // Each state is reached from a new item through the item's own methods, so the setup obeys the
    // same rules as the steps under test.
    PortableItem* item = SpawnItem();
    switch (state) {
      case State::Fresh:
        break;
      case State::Unit:
        item->SetTarget(SpawnUnit({0.f, 0.f, 0.f}));
        break;
      case State::Ground:
        item->SpawnLandPos({1.f, 0.f, 1.f});
        break;
      case State::Player:
        item->SetPlayer(ServerPlayer());
        break;
      case State::Pool:
        // The item passes through a player's hands before it goes to the pool, so the pooled state
        // is tested on one that had a carrier to leave.
        item->SetPlayer(ServerPlayer());
        item->ReturnToPool();
        break;
    }
    // Lets the client catch up with the starting state, so the later sync shows it the step
    // itself.
    Sync();
    return item;
  }
};

TEST_F(PortableItemTest, OnlyTheAllowedStepsChangeAnItemsStateAndTheClientShowsEachState) {
  struct Step {
    const char* name;
    std::function<bool(PortableItemTest&, PortableItem*)> run;  // false: the step said no
  };
  // The order here is the order of the columns in the cases below. Steps whose answer is not
  // checked use the comma operator to report true.
  const std::vector<Step> steps = {
      {"SetTarget",
       [](PortableItemTest& t, PortableItem* i) {
         return i->SetTarget(t.SpawnUnit({2.f, 0.f, 0.f})), true;
       }},
      {"SpawnLandPos",
       [](PortableItemTest&, PortableItem* i) {
         return i->SpawnLandPos({3.f, 0.f, 3.f}), true;
       }},
      {"TakeInServer", [](PortableItemTest& t, PortableItem* i) { return i->TakeInServer(t.ServerPlayer()); }},
      {"SetPlayer", [](PortableItemTest& t, PortableItem* i) { return i->SetPlayer(t.ServerPlayer()); }},
      {"ReturnToPool", [](PortableItemTest&, PortableItem* i) { return i->ReturnToPool(), true; }},
  };
  struct Case {
    State from;
    std::vector<State> after;  // per step above
  };
  // A unit's item can be taken by neither player step. TakeInServer works only from the ground and
  // SetPlayer only on a fresh item. The pool is final: no step leads out of it.
  const std::vector<Case> cases = {
      {State::Fresh, {State::Unit, State::Ground, State::Fresh, State::Player, State::Pool}},
      {State::Unit, {State::Unit, State::Ground, State::Unit, State::Unit, State::Pool}},
      {State::Ground, {State::Unit, State::Ground, State::Player, State::Ground, State::Pool}},
      {State::Player, {State::Unit, State::Ground, State::Player, State::Player, State::Pool}},
      {State::Pool, {State::Pool, State::Pool, State::Pool, State::Pool, State::Pool}},
  };
  for (const Case& c : cases) {
    for (std::size_t s = 0; s < steps.size(); ++s) {
      SCOPED_TRACE(std::string(Name(c.from)) + " then " + steps[s].name);
      // A new item for every pair of state and step, since a step may leave its item in a state
      // that cannot be undone.
      PortableItem* item = ItemIn(c.from);
      ASSERT_EQ(item->CurrentState(), c.from);
      const bool said = steps[s].run(*this, item);
      const State expected = c.after[s];
      EXPECT_EQ(item->CurrentState(), expected);
      // One side is made a std::string so that the text is compared and not the pointers.
      if (steps[s].name == std::string("TakeInServer") || steps[s].name == std::string("SetPlayer")) {
        // The answer is true only when the step itself put the item in the player's hands: for an
        // item that is already carried, both steps say false although the state stays Player.
        EXPECT_EQ(said, expected == State::Player && c.from != State::Player);
      }
      Sync();

      PortableItem* copy = CopyOf<PortableItem>(item);
      ASSERT_NE(copy, nullptr);
      // The pool is the server's own business: a client sees an item nobody holds.
      EXPECT_EQ(copy->CurrentState(), expected == State::Pool ? State::Fresh : expected);
      // The state is checked against what depends on it on each side: the carrier's list, the
      // ground list, and on the client also the ground object, the icon and the HUD count.
      EXPECT_EQ(Carries(ServerAvatar(), item), expected == State::Player);
      EXPECT_EQ(Carries(ClientAvatarCopy(), copy), expected == State::Player);
      EXPECT_EQ(OnGround(item), expected == State::Ground);
      EXPECT_EQ(OnGround(copy), expected == State::Ground);
      EXPECT_EQ(copy->GroundObject->activeSelf(), expected == State::Ground);
      EXPECT_EQ(copy->UnitIcon->gameObject()->activeSelf(), expected == State::Unit);
      EXPECT_EQ(HudCount(), static_cast<int>(ClientAvatarCopy()->TakenItems.size()));
      // Leave nothing carried for the next case.
      if (item->CurrentState() != State::Pool) item->ReturnToPool();
      Sync();
    }
  }
  EXPECT_EQ(HudCount(), 0);
}

TEST_F(PortableItemTest, AnItemLandsOnTheGroundTheRayFindsOrWhereItWasDropped) {
  struct Case {
    const char* name;
    int layer;
    float top;  // of the box below the point; the point lies at y = 1
    float landsAt;
  };
  // The point lies at y = 1. The roof at 2.5 is found, so the search starts above the point. Tops
  // at -6.9 and -7.5 place its end between 7.9 and 8.5 units below. Where nothing is found the
  // item stays at y = 1.
  const std::vector<Case> cases = {
      {"ground on the default layer", 0, 0.f, 0.f},     {"ground on layer 21", 21, 0.f, 0.f},
      {"ground on layer 26", 26, -3.f, -3.f},           {"a layer the ray does not see", 5, 0.f, 1.f},
      {"ground just within the ray", 0, -6.9f, -6.9f},  {"ground beyond the ray", 0, -7.5f, 1.f},
      {"a roof within two units above", 0, 2.5f, 2.5f},
  };
  std::vector<PortableItem*> items;
  // The places are 10 units apart and a box is 4 wide, so no case can land on another's ground.
  for (std::size_t i = 0; i < cases.size(); ++i)
    Ground(10.f * static_cast<float>(i), 0.f, cases[i].top, cases[i].layer);
  Step();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    PortableItem* item = SpawnItem();
    item->SpawnLandPos({10.f * static_cast<float>(i), 1.f, 0.f});
    items.push_back(item);
  }
  Sync();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(items[i]->GroundPosition().y, cases[i].landsAt, 1e-3f);
    EXPECT_NEAR(items[i]->GroundPosition().x, 10.f * static_cast<float>(i), 1e-3f);
    PortableItem* copy = CopyOf<PortableItem>(items[i]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->transform()->position().y, cases[i].landsAt, 1e-3f) << "the client's copy lies there too";
  }
}

TEST_F(PortableItemTest, AnItemOfADyingUnitLandsBelowItOnTheNextLateUpdate) {
  Ground(5.f, 5.f, 0.f);
  unittest::TestUnit* unit = SpawnUnit({5.f, 1.5f, 5.f});
  PortableItem* item = SpawnItem();
  item->SetTarget(unit);
  Sync();
  PortableItem* copy = CopyOf<PortableItem>(item);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->CurrentState(), State::Unit);

  // The unit moves after the item was attached, so the landing shows which position is used. The
  // ground spans 3 to 7 in x and z, so the new place is still above it and y goes from 1.2 down to
  // 0.
  unit->transform()->SetPosition({5.5f, 1.2f, 4.5f});  // its last position
  unit->active = false;
  // One frame without a further call on the item: it has to notice by itself that its carrier is
  // no longer active.
  Step();
  EXPECT_EQ(item->CurrentState(), State::Ground);
  EXPECT_NEAR(item->GroundPosition().x, 5.5f, 1e-3f);
  EXPECT_NEAR(item->GroundPosition().y, 0.f, 1e-3f);
  EXPECT_NEAR(item->GroundPosition().z, 4.5f, 1e-3f);
  Sync();
  EXPECT_EQ(copy->CurrentState(), State::Ground);
  EXPECT_FALSE(copy->UnitIcon->gameObject()->activeSelf());
  EXPECT_TRUE(copy->GroundObject->activeSelf());
}

TEST_F(PortableItemTest, TheIconFollowsAUnitCarrierAndAPlayerOnlyWhereOneCrateIsTheLimit) {
  unittest::TestUnit* unit = SpawnUnit({4.f, 0.f, -2.f});
  PortableItem* item = SpawnItem("Supplies");
  item->SetTarget(unit);
  Sync();
  PortableItem* copy = CopyOf<PortableItem>(item);
  auto* unitCopy = CopyOf<unittest::TestUnit>(unit);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(unitCopy, nullptr);
  // Both sides are checked alike, but each icon must hang on its own side's copy of the unit.
  for (PortableItem* peer : {item, copy}) {
    EXPECT_TRUE(peer->UnitIcon->gameObject()->activeSelf());
    EXPECT_EQ(peer->UnitIcon->parent(), peer == item ? unit->transform() : unitCopy->transform());
    EXPECT_NEAR(peer->UnitIcon->position().y, 2.f, 1e-4f);
    for (const auto& picture : peer->Icons) EXPECT_EQ(picture->sprite(), suppliesSprite.get()) << "the mode's picture";
  }

  struct Case {
    int limit;
    bool iconAbovePlayer;
  };
  // With a limit of one the crate shows its icon above the carrier; with a limit of three the same
  // steps must show none.
  for (const Case& c : {Case{1, true}, Case{3, false}}) {
    SCOPED_TRACE(c.limit);
    SetRules(c.limit);
    PortableItem* crate = SpawnItem("Supplies");
    crate->SetPlayer(ServerPlayer());
    Sync();
    // The server sees this player through a third-person body; the owner sees none of its own.
    ASSERT_NE(ServerAvatar()->ViewObject(), nullptr);
    EXPECT_EQ(crate->UnitIcon->gameObject()->activeSelf(), c.iconAbovePlayer);
    if (c.iconAbovePlayer) {
      EXPECT_EQ(crate->UnitIcon->parent(), ServerAvatar()->ViewObject()->transform());
    }
    // This client owns the carrying player, so its copy shows no icon whatever the limit is.
    EXPECT_FALSE(CopyOf<PortableItem>(crate)->UnitIcon->gameObject()->activeSelf());

    crate->SpawnLandPos({0.f, 0.f, 0.f});
    Sync();
    EXPECT_FALSE(crate->UnitIcon->gameObject()->activeSelf()) << "dropped, it shows no icon";
    // The icon goes back under its own item, so it no longer follows the player's body.
    EXPECT_EQ(crate->UnitIcon->parent(), crate->transform());
  }

  PortableItem* unknown = SpawnItem("Boss");  // a mode without a picture leaves the renderers alone
  Sync();
  for (const auto& picture : CopyOf<PortableItem>(unknown)->Icons) EXPECT_EQ(picture->sprite(), nullptr);
}

TEST_F(PortableItemTest, TheNearbySearchSeesOnlyItemsWithinReachInFrontOfThePlayer) {
  auto* player = engine::GameObject::Create("looker")->transform();
  player->SetPosition({100.f, 0.f, 100.f});  // facing +z
  struct Case {
    const char* name;
    engine::Vector3 offset;
    bool found;
  };
  // The side case lies about 3.007 units away, within reach, and only 0.2 ahead, so being in front
  // depends on the sign of the forward offset and not on a narrow cone. The two behind are closer
  // and still refused.
  const std::vector<Case> cases = {
      {"ahead within reach", {0.f, 0.f, 3.f}, true},
      {"ahead just beyond reach", {0.f, 0.f, 3.6f}, false},
      {"to the side and a little ahead", {3.f, 0.f, 0.2f}, true},
      {"right behind, close", {0.f, 0.f, -0.5f}, false},
      {"behind to the side", {1.f, 0.f, -1.f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortableItem* item = SpawnItem();
    item->SpawnLandPos(player->position() + c.offset);
    Sync();
    PortableItem* found = PortableItem::FindNearbyItem(*player, PortableItem::kTakeDistance);
    EXPECT_EQ(found != nullptr, c.found);
    if (found != nullptr) {
      // The server's item and the client's copy lie at the same place in one process, so the
      // search may return either; the network id is the same for both.
      EXPECT_EQ(found->netIdentity()->netId(), item->netIdentity()->netId());
    }
    // Takes the item off the ground, so it cannot be found in the next case.
    item->ReturnToPool();
    Sync();
  }
}

TEST_F(PortableItemTest, ItemsAreListedOnTheGroundInTheOrderTheirLandingWasApplied) {
  PortableItem* first = SpawnItem();
  PortableItem* second = SpawnItem();
  Sync();
  PortableItem* firstCopy = CopyOf<PortableItem>(first);
  PortableItem* secondCopy = CopyOf<PortableItem>(second);
  // The second item lands first, so an order by spawning would differ from the one expected.
  second->SpawnLandPos({1.f, 0.f, 0.f});
  Sync();
  first->SpawnLandPos({2.f, 0.f, 0.f});
  Sync();
  // Server and client copies share one list here. The sync between the landings puts the second
  // item's copy in before the first item lands.
  const std::vector<PortableItem*> expected = {second, secondCopy, first, firstCopy};
  EXPECT_EQ(PortableItem::AllGroundItems(), expected);

  second->TakeInServer(ServerPlayer());
  Sync();
  // Taking an item removes its entry on both sides and leaves the others in their order.
  EXPECT_EQ(PortableItem::AllGroundItems(), (std::vector<PortableItem*>{first, firstCopy}));
}

TEST_F(PortableItemTest, ADyingPlayerDropsThirtyPercentOfTheCratesTheOwnersHudCountFollows) {
  PlayersManager::InstallForAvatars();
  PlayersManager::Instance()->AddPlayer(ServerAvatar());  // it started before the registry was linked
  ServerAvatar()->CmdSetPosition({20.f, 0.f, 20.f});
  std::vector<PortableItem*> crates;
  for (int i = 0; i < 4; ++i) {
    crates.push_back(SpawnItem("Supplies"));
    crates.back()->SetPlayer(ServerPlayer());
  }
  Sync();
  ASSERT_EQ(HudCount(), 4);
  ASSERT_EQ(ServerAvatar()->TakenItems.size(), 4u);

  ServerAvatar()->CmdSetHealth(0);
  Sync();
  // ceil(4 x 0.3) = 2: the last two, the last one straight ahead, the other behind the body.
  EXPECT_EQ(crates[3]->CurrentState(), State::Ground);
  EXPECT_EQ(crates[2]->CurrentState(), State::Ground);
  EXPECT_EQ(crates[1]->CurrentState(), State::Player);
  EXPECT_EQ(crates[0]->CurrentState(), State::Player);
  // The body lies at z = 20, so two units ahead is 22 and two units behind is 18.
  EXPECT_NEAR(crates[3]->GroundPosition().z, 22.f, 1e-4f);
  EXPECT_NEAR(crates[2]->GroundPosition().z, 18.f, 1e-4f);
  // Real items take themselves off the carrier's list when they land, so the next death counts
  // from two and not from four.
  EXPECT_EQ(ServerAvatar()->TakenItems.size(), 2u);
  EXPECT_EQ(HudCount(), 2);

  // The player has to live again first, since a death is only seen as a change from alive to dead.
  ServerAvatar()->CmdSetHealth(100);
  Sync();
  ServerAvatar()->CmdSetHealth(0);
  Sync();
  EXPECT_EQ(crates[1]->CurrentState(), State::Ground) << "ceil(2 x 0.3) = 1, the last of the two";
  EXPECT_EQ(crates[0]->CurrentState(), State::Player);
  EXPECT_EQ(HudCount(), 1);
}

TEST_F(PortableItemTest, AnItemThatGoesAwayLeavesItsCarriersListAndTheGround) {
  PortableItem* carried = SpawnItem();
  carried->SetPlayer(ServerPlayer());
  PortableItem* lying = SpawnItem();
  lying->SpawnLandPos({0.f, 0.f, 0.f});
  Sync();
  // A Ref, because the client's copy is destroyed during the sync and the check below has to see
  // that.
  engine::Ref<PortableItem> copy(CopyOf<PortableItem>(carried));
  ASSERT_EQ(HudCount(), 1);

  // Destroyed through the server, so the client's copies go by network message. Neither item is
  // dropped or pooled first, so the lists must be cleared by the items' going away alone.
  server->server()->Destroy(carried->gameObject());
  server->server()->Destroy(lying->gameObject());
  Sync();
  EXPECT_FALSE(copy);
  EXPECT_TRUE(ServerAvatar()->TakenItems.empty());
  EXPECT_TRUE(ClientAvatarCopy()->TakenItems.empty());
  EXPECT_EQ(HudCount(), 0);
  EXPECT_TRUE(PortableItem::AllGroundItems().empty());
}

}  // namespace
