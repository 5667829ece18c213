/*
 * Follows a hit from the peer that applies it to the bar a player sees. The server or host changes
 * the raw points and derives the percentages, the networked state carries those percentages to the
 * client, and the client's bar follows them. Frames must be stepped between a change on the server
 * and a check on the client. On a host, the change and the bar live in one peer, so no frame is
 * needed.
 */
#include <string>

#include <gtest/gtest.h>

#include "tests/units/framework/UnitAssemblyFixture.h"
#include "tests/units/framework/UnitHealthRig.h"
#include "units/Damageable.h"
#include "units/framework/UnitHPBarViewController.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitState.h"

namespace {

using HitPoints = AbstractHitPoints::HitPoints;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;

// Assembled units whose template carries the health bar view under its scripts root, over a
// document with health 200 and armour 100.
class UnitHealthNetworkTest : public unitframeworktest::ComponentUnitTest {
 protected:
  UnitHealthNetworkTest() {
    // The view has to be on the template before the first spawn, since the units are made from it.
    // The document's hp section is replaced by the rig's, which is where the 200 health, 100
    // armour, scale 1.5 and height 2 expected below come from.
    unithealthtest::BarView::Make(unitTemplate->transform()->Find("Scripts"));
    unitName = unitframeworktest::TestUnitName("HealthNet");
    nlohmann::json document = unitframeworktest::UnitDocument(unitName);
    document["hp"] = unithealthtest::Document(unitName)["hp"];
    EXPECT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    type->configUnitName = unitName;
  }

  static UniUnit::UnitHPBarViewController* ViewOf(const UniUnit::Unit& unit) {
    // The argument includes inactive objects. A dedicated server switches its view off, and the
    // search would otherwise miss it.
    return unit.GetComponentInChildren<UniUnit::UnitHPBarViewController>(true);
  }
  static bool Shown(const engine::Ref<UniUnit::SolidColorProgressBar>& bar) { return bar->gameObject()->activeSelf(); }

  // A dedicated server and one client, each with its copy of one passive unit in play.
  void SpawnOnServerAndClient() {
    server = StartServer();
    client = StartClient(server, "client");
    onServer = Spawn({3.f, 0.f, 4.f}, true);
    ASSERT_NE(onServer, nullptr);
    StepFrames(3);
    // The client's copy exists only once the spawn has crossed the network, so it is looked up
    // after the frames above. Both copies are then assembled before a test reads their health.
    onClient = client.Copy<CountingUnit>(*onServer->gameObject());
    ASSERT_TRUE(AssembleAll({onServer, onClient}));
    StepFrames(2);
  }

  Peer server;
  Peer client;
  CountingUnit* onServer = nullptr;
  CountingUnit* onClient = nullptr;
};

TEST_F(UnitHealthNetworkTest, TheServerAppliesTheHitAndTheClientsBarFollowsThroughTheNetworkedState) {
  SpawnOnServerAndClient();
  UniUnit::UnitHPBarViewController* serverView = ViewOf(*onServer);
  UniUnit::UnitHPBarViewController* clientView = ViewOf(*onClient);
  ASSERT_NE(serverView, nullptr);
  ASSERT_NE(clientView, nullptr);
  // Nobody looks at a dedicated server's bar: it is off and hears nothing.
  EXPECT_FALSE(serverView->gameObject()->activeSelf());
  EXPECT_TRUE(clientView->gameObject()->activeSelf());
  EXPECT_EQ(clientView->hpRoot->localScale(), engine::Vector3(1.5f));
  EXPECT_EQ(clientView->transform()->localPosition(), engine::Vector3(0.f, 150.f, 0.f));
  ASSERT_FALSE(onServer->unitState()->awakened());

  // A hit from the server's side of the world, at half-strength armour.
  onServer->damageable()->ApplyDamage(150.f, engine::Vector3(0.f), false, 0.5f, false, "");
  StepFrames(3);

  // At factor 0.5 the 150 damage costs 75 armour, which leaves 25 of 100 and does not reach the
  // health.
  EXPECT_EQ(onServer->healthController()->HP, (HitPoints{100, 25}));
  EXPECT_EQ(onClient->healthController()->HP, (HitPoints{100, 25}));
  EXPECT_TRUE(Shown(clientView->healthBar));
  EXPECT_TRUE(Shown(clientView->armorBar));
  EXPECT_FLOAT_EQ(clientView->armorBar->Progress(), 25.f);
  // The server's bar keeps its starting 100, because its view does not listen to the health
  // changes there.
  EXPECT_FLOAT_EQ(serverView->armorBar->Progress(), 100.f);
  // The hit woke the passive unit on every peer.
  EXPECT_TRUE(onServer->unitState()->awakened());
  EXPECT_TRUE(onClient->unitState()->awakened());
  // The client's own points were never touched, and it refuses to apply a hit itself.
  EXPECT_FLOAT_EQ(onClient->healthController()->CurrentArmor, 100.f);
  onClient->healthController()->SetDamage(DamageImpact{.DamageValue = 50.f});
  EXPECT_EQ(onClient->healthController()->HP, (HitPoints{100, 25}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "a client does not apply hits"));
}

TEST_F(UnitHealthNetworkTest, ParkingAKilledUnitGivesItFullHealthOnEveryPeer) {
  SpawnOnServerAndClient();
  int deaths = 0;
  onServer->healthController()->events.onDeath.Add([&] { ++deaths; });
  onServer->damageable()->ApplyDamage(400.f, false, "");
  StepFrames(3);
  ASSERT_EQ(deaths, 1);
  EXPECT_FALSE(onServer->Alive());
  EXPECT_EQ(onClient->healthController()->HP.Health, 0);
  UniUnit::UnitHPBarViewController* clientView = ViewOf(*onClient);
  EXPECT_FALSE(Shown(clientView->healthBar));

  // Parking resets the points on the server only; the frames after it bring the full percentages
  // to the client.
  onServer->Deactivate();
  StepFrames(3);

  for (CountingUnit* unit : {onServer, onClient}) {
    EXPECT_EQ(unit->healthController()->HP, (HitPoints{100, 100}));
    EXPECT_TRUE(unit->healthController()->IsAlive());
  }
  // Raw points are checked on the server alone. The client's do not follow hits, so full points
  // there would prove nothing about the reset.
  EXPECT_FLOAT_EQ(onServer->healthController()->CurrentHealth, 200.f);
  EXPECT_FALSE(Shown(clientView->healthBar));
  EXPECT_FALSE(Shown(clientView->armorBar));
}

TEST_F(UnitHealthNetworkTest, AHostAppliesHitsAndShowsItsOwnBar) {
  [[maybe_unused]] Peer host = StartHost();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  UniUnit::UnitHPBarViewController* view = ViewOf(*unit);
  ASSERT_TRUE(view->gameObject()->activeSelf());

  unit->healthController()->SetDamage(DamageImpact{.DamageValue = 250.f});
  // The impact leaves its armour factor at the default, which works point for point: 100 of the
  // 250 go to armour and 150 to health, leaving 50 of 200, or 25 %. Armour at 0 % hides its bar.
  EXPECT_EQ(unit->healthController()->HP, (HitPoints{25, 0}));
  EXPECT_TRUE(Shown(view->healthBar));
  EXPECT_FALSE(Shown(view->armorBar));
  EXPECT_FLOAT_EQ(view->healthBar->Progress(), 25.f);
}

}  // namespace
