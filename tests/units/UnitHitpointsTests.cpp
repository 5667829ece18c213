/*
 * Checks how hit points turn damage into lost armour and health, percentages, tutorial reports and
 * death. Unit() wires a receiver to the hit points and records the announced percentages and
 * deaths, while SetUp records the armour reports sent to the tutorial. Tests call SetDamage
 * directly or go through the receiver, then compare points, percentages and those records. Points
 * are fractional but the percentages are whole numbers, and life is judged by the health
 * percentage, so rounding matters throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"

namespace {

class UnitHitpointsTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    TutorialAPI::Instance()->Events.SpentArmorPointsMob.Add([this](int spent) { spentReports.push_back(spent); });
  }

  // Hit points behind a damage receiver on one object, the way a unit's set-up leaves them.
  UnitHitpoints* Unit(float maxHealth = 120.f, float maxArmor = 50.f) {
    auto* go = engine::GameObject::Create("unit");
    // Inactive until the points are set, so the component wakes with these values and not with its
    // defaults.
    go->SetActive(false);
    auto* hp = go->AddComponent<UnitHitpoints>();
    hp->MaxHealth = hp->CurrentHealth = maxHealth;
    hp->MaxArmor = hp->CurrentArmor = maxArmor;
    auto* receiver = go->AddComponent<Damageable>();
    go->SetActive(true);
    // As the unit state does on the server.
    receiver->OnDamageRequest.Add([hp](const DamageImpact& impact) { hp->SetDamage(impact); });
    // Listening starts after activation, so anything announced while waking is not recorded.
    hp->OnHPChanged.Add([this](AbstractHitPoints::HitPoints v) { changes.push_back(v); });
    hp->OnDead.Add([this](const DamageImpact& impact) { deaths.push_back(impact); });
    return hp;
  }

  // The defaults describe a plain body hit whose armour factor of 1 takes armour and health point
  // for point.
  static DamageImpact Hit(float value, float armorK = 1.f, bool headshot = false) {
    DamageImpact impact;
    impact.DamageValue = value;
    impact.DamageArmorK = armorK;
    impact.Headshot = headshot;
    impact.AttackerID = "p1";
    return impact;
  }

  std::vector<int> spentReports;
  std::vector<AbstractHitPoints::HitPoints> changes;
  std::vector<DamageImpact> deaths;
};

TEST_F(UnitHitpointsTest, OneHitGoesIntoArmourThenHealth) {
  struct Case {
    const char* name;
    float maxHealth, maxArmor;
    float value, armorK;
    bool headshot, disableHeadshot;
    float headshotK, bodyK;
    float health, armor;  // points after the hit
    int healthPercent, armorPercent;
    std::vector<int> spent;  // tutorial reports
  };
  // In the factor 2 row, 30 damage asks for 60 armour and finds 50. The missing 10 is divided by 2
  // again, so 5 comes off health: 115 of 120 is 95.8, rounded to 96. The half percent rows give
  // 99.5 and 98.5, which become 100 and 98 because ties go to the even number.
  const Case cases[] = {
      {"armour first, rest off health", 120, 50, 60, 1, false, false, 3, 1, 110, 0, 92, 0, {50}},
      {"factor 2: the excess is halved back", 120, 50, 30, 2, false, false, 3, 1, 115, 0, 96, 0, {50}},
      {"armour takes all of a small hit", 120, 50, 20, 1, false, false, 3, 1, 120, 30, 100, 60, {20}},
      {"headshot multiplier", 120, 50, 10, 1, true, false, 3, 1, 120, 20, 100, 40, {30}},
      {"disabled headshot counts as body", 120, 50, 10, 1, true, true, 3, 1.5f, 120, 35, 100, 70, {15}},
      {"body multiplier", 120, 50, 10, 1, false, false, 3, 2, 120, 30, 100, 60, {20}},
      {"factor 0 touches nothing", 120, 50, 60, 0, false, false, 3, 1, 120, 50, 100, 100, {}},
      {"no armour: all off health", 120, 0, 30, 1, false, false, 3, 1, 90, 0, 75, 0, {}},
      {"a half percent goes to the even 100", 200, 0, 1, 1, false, false, 3, 1, 199, 0, 100, 0, {}},
      {"a half percent goes to the even 98", 200, 0, 3, 1, false, false, 3, 1, 197, 0, 98, 0, {}},
      {"fraction of a spent point is not reported", 120, 50, 0.5f, 1, false, false, 3, 1, 120, 49.5f, 100, 99, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The records are shared by all units of the fixture, so the previous case's reports must go.
    spentReports.clear();
    UnitHitpoints* hp = Unit(c.maxHealth, c.maxArmor);
    hp->DisableHeadshot = c.disableHeadshot;
    hp->HeadshotCoefficient = c.headshotK;
    hp->BodyDamageCoefficient = c.bodyK;
    hp->SetDamage(Hit(c.value, c.armorK, c.headshot));
    EXPECT_FLOAT_EQ(hp->CurrentHealth, c.health);
    EXPECT_FLOAT_EQ(hp->CurrentArmor, c.armor);
    EXPECT_EQ(hp->HP.Health, c.healthPercent);
    EXPECT_EQ(hp->HP.Armor, c.armorPercent);
    EXPECT_EQ(spentReports, c.spent);
    EXPECT_TRUE(hp->IsAlive());
  }
}

TEST_F(UnitHitpointsTest, TutorialHearsTheWholeArmourSpentSinceFull) {
  UnitHitpoints* hp = Unit();
  hp->SetDamage(Hit(10));
  hp->SetDamage(Hit(0.25f));  // 10.25 spent: still 10 whole points
  hp->SetDamage(Hit(0.75f));
  hp->SetDamage(Hit(100));  // armour gone, the rest off health
  // The reports are running totals and not the cost of each hit: 10, nothing for 10.25, 11, then
  // 50 when the armour is gone.
  EXPECT_EQ(spentReports, (std::vector<int>{10, 11, 50}));
}

TEST_F(UnitHitpointsTest, PercentagesAreAnnouncedOnlyWhenTheyChange) {
  UnitHitpoints* hp = Unit();
  ASSERT_EQ(hp->HP, (AbstractHitPoints::HitPoints{100, 100}));
  hp->SetDamage(Hit(0.1f));  // 99.8 % armour still rounds to 100
  EXPECT_TRUE(changes.empty());
  hp->SetDamage(Hit(1.f));
  ASSERT_EQ(changes.size(), 1u);
  // 48.9 of 50 armour is 97.8 percent, rounded to 98.
  EXPECT_EQ(changes[0], (AbstractHitPoints::HitPoints{100, 98}));
}

TEST_F(UnitHitpointsTest, DeathIsRaisedOnceWithTheMultipliedDamage) {
  UnitHitpoints* hp = Unit(120, 0);
  hp->HeadshotCoefficient = 3;
  // 40 times the headshot coefficient of 3 is 120, exactly the unit's health.
  DamageImpact headshot = Hit(40, 1, true);
  headshot.DamageForce = {1, 2, 3};
  hp->SetDamage(headshot);
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_FLOAT_EQ(deaths[0].DamageValue, 120.f);
  EXPECT_EQ(deaths[0].DamageForce, engine::Vector3(1, 2, 3));
  EXPECT_EQ(deaths[0].AttackerID, "p1");
  EXPECT_TRUE(deaths[0].Headshot);
  EXPECT_FALSE(hp->IsAlive());

  hp->SetDamage(Hit(50));
  // The same must hold for a hit that comes through the receiver, not just for a direct call.
  hp->GetComponent<Damageable>()->ApplyDamage(50, false, "p2");
  EXPECT_EQ(deaths.size(), 1u) << "a dead body takes no more hits";
  EXPECT_FLOAT_EQ(hp->CurrentHealth, 0.f);
}

TEST_F(UnitHitpointsTest, ZeroPercentIsDeadEvenWithPointsLeft) {
  UnitHitpoints* hp = Unit(120, 0);
  // Leaves 0.4 of 120 points, about 0.3 percent, which rounds to 0 and therefore counts as death.
  hp->SetDamage(Hit(119.6f));
  EXPECT_GT(hp->CurrentHealth, 0.f);
  EXPECT_EQ(hp->HP.Health, 0);
  EXPECT_EQ(deaths.size(), 1u);
  EXPECT_FALSE(hp->GetComponent<Damageable>()->IsAlive());
}

TEST_F(UnitHitpointsTest, KillAndRespawn) {
  UnitHitpoints* hp = Unit();
  int respawns = 0;
  hp->OnRespawn.Add([&] { ++respawns; });
  // Takes the 50 armour and 50 health, so the unit still has 70 health when Kill comes.
  hp->SetDamage(Hit(100));
  DamageImpact fromServer = Hit(0);
  fromServer.AttackerID = "server";
  hp->Kill(fromServer);
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0].AttackerID, "server");
  hp->SetDamage(Hit(10));  // dead by the kill: ignored though points are left
  EXPECT_EQ(deaths.size(), 1u);

  // Without this the percentages announced by the hit above would be counted along with the
  // respawn's.
  changes.clear();
  hp->Respawn();
  EXPECT_EQ(respawns, 1);
  EXPECT_FLOAT_EQ(hp->CurrentHealth, 120.f);
  EXPECT_FLOAT_EQ(hp->CurrentArmor, 50.f);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (AbstractHitPoints::HitPoints{100, 100}));
  // Enough for both pools: 50 goes to armour and the other 150 exceeds 120 health.
  hp->SetDamage(Hit(200));
  EXPECT_EQ(deaths.size(), 2u) << "alive again after the respawn";
}

TEST_F(UnitHitpointsTest, TheLinkedReceiverDecidesLife) {
  // A receiver added later is linked by the unit's set-up; when it reports the body dead (its
  // hit points at 0 percent) the hit is ignored.
  auto* go = engine::GameObject::Create("late");
  auto* hp = go->AddComponent<UnitHitpoints>();
  EXPECT_EQ(hp->damageable(), nullptr);
  auto* root = engine::GameObject::Create("root");
  auto* rootPoints = root->AddComponent<SimpleHitPoints>();
  auto* receiver = root->AddComponent<Damageable>();
  // The receiver sits on another object with hit points of its own, so the two components can
  // disagree about life.
  hp->SetDamageable(receiver);
  EXPECT_EQ(hp->damageable(), receiver);
  hp->SetDamage(Hit(10));
  EXPECT_FLOAT_EQ(hp->CurrentArmor, 40.f);
  rootPoints->SetHealth(0);
  hp->SetDamage(Hit(10));
  // Unchanged, although the hit points on this object were far from used up.
  EXPECT_FLOAT_EQ(hp->CurrentArmor, 40.f);
}

TEST_F(UnitHitpointsTest, ZeroMaximumHealthIsLoggedNotDividedBy) {
  UnitHitpoints* hp = Unit(0, 50);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "MaxHealth must be above 0"));
  EXPECT_EQ(hp->HP.Health, 0);  // no points
  // With a maximum of 0 there is no ratio to take: any points left read as 100 percent, none as 0.
  hp->CurrentHealth = 5;
  hp->RefreshHP();
  EXPECT_EQ(hp->HP.Health, 100);
}

}  // namespace
