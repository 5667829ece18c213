/*
 * Exercises the health controller on one unit object, from its document to its events and its bar.
 * A test stores a document under a fresh name, lets Setup read it for a given role, then sends
 * hits and checks raw points, whole percentages, raised events and visible bars. Setup must come
 * before the hits, and listeners for the loaded event must be added before Setup, which raises it.
 * Death, bar visibility and change events all go by the rounded percentages, not by the raw
 * points.
 */
#include "units/framework/UnitHealthController.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/Sprite.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitHealthRig.h"
#include "units/framework/UnitCommonData.h"

namespace {

using Json = nlohmann::json;
using HitPoints = AbstractHitPoints::HitPoints;
using unithealthtest::Document;
using unithealthtest::kHost;
using unithealthtest::Rig;
using unithealthtest::Store;

// Each hit carries the same position and attacker id, which lets a test recognise them in what a
// death passes on.
DamageImpact Hit(float damage, float armorK, bool headshot = false) {
  DamageImpact impact;
  impact.DamageValue = damage;
  impact.DamageArmorK = armorK;
  impact.Headshot = headshot;
  impact.HitPointPosition = {1.f, 2.f, 3.f};
  impact.AttackerID = "player-1";
  return impact;
}

// What a controller raised.
struct Heard {
  std::vector<HitPoints> changes;
  std::vector<DamageImpact> deaths;
  int gotDamage = 0;
  int onDeath = 0;
  // Both death events write here, so their relative order can be checked and not just their
  // counts.
  std::vector<std::string> order;

  // The listeners keep this object's address and are not removed when it goes. It must not be
  // copied or moved, and the controller must raise nothing after its lifetime ends. Create it
  // after Setup when only the events of later hits should count.
  explicit Heard(UniUnit::UnitHealthController& health) {
    health.OnHPChanged.Add([this](HitPoints hp) { changes.push_back(hp); });
    health.OnDead.Add([this](DamageImpact impact) {
      deaths.push_back(impact);
      order.push_back("OnDead");
    });
    health.events.onGotDamage.Add([this] { ++gotDamage; });
    health.events.onDeath.Add([this] {
      ++onDeath;
      order.push_back("onDeath");
    });
  }
};

class UnitHealthTest : public testsupport::EngineTest {
 protected:
  // A unit of this test's document (changed by `edit`), set up as on a host.
  std::string StoreUnit(const std::function<void(Json&)>& edit = nullptr) {
    // The store keeps the first document of a name, so a reused name would silently bring back
    // older settings. The test's name separates tests and the counter separates calls within one
    // test, as in "Health_ADeadUnitIgnoresFurtherHitsAndDiesOnce_0".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    name = "Health_" + name + "_" + std::to_string(_units++);
    Json document = Document(name);
    // The edit sees only the hp section. Tests that change another section build and store their
    // document themselves.
    if (edit) edit(document["hp"]);
    Store(document);
    return name;
  }

 private:
  int _units = 0;
};

TEST_F(UnitHealthTest, SetUpFromTheDocumentAtFullHealthRaisesLoadedOnce) {
  Rig rig;
  int loaded = 0;
  // The listener is added first because the event is raised inside Setup; no frame is stepped
  // before the count is checked.
  rig.health->events.onHealthLoaded.Add([&] { ++loaded; });
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));

  EXPECT_EQ(loaded, 1);
  EXPECT_FLOAT_EQ(rig.health->MaxHealth, 200.f);
  EXPECT_FLOAT_EQ(rig.health->CurrentHealth, 200.f);
  EXPECT_FLOAT_EQ(rig.health->MaxArmor, 100.f);
  EXPECT_FLOAT_EQ(rig.health->CurrentArmor, 100.f);
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 100}));
  EXPECT_TRUE(rig.health->useHeadshot());
  // The controller found the view by itself among the unit's children; the rig does not hand it
  // over.
  EXPECT_EQ(rig.health->hpBarView(), rig.view);
  // The damage receiver now reaches these hit points, with the document's headshot rule and side.
  EXPECT_EQ(rig.damageable->HitPoints.get(), rig.health);
  EXPECT_FLOAT_EQ(rig.damageable->headshotMultiplier, 2.f);
  EXPECT_EQ(rig.damageable->Side, Damageable::UnitSide::Peoples);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Unit health was loaded SUCCESSFULLY"));
}

// Health 200 and armour 100 in the document; one hit each.
TEST_F(UnitHealthTest, OneHitSplitsBetweenArmourAndHealthByTheArmourFactor) {
  struct Case {
    const char* name;
    float damage;
    float armorK;
    bool headshot;
    bool headshotEnabled;
    float health;  // points after the hit
    float armor;
    HitPoints hp;
    bool healthBar;
    bool armorBar;
    bool dies;
  };
  const Case cases[] = {
      // Armour takes the hit point for point; the rest comes off health.
      {"Factor1", 150, 1.f, false, true, 150, 0, {75, 0}, true, false, false},
      // Armour loses half a point per damage point and takes it all.
      {"FactorHalf", 150, 0.5f, false, true, 200, 25, {100, 25}, true, true, false},
      // What half-strength armour cannot take is turned back into damage points: 50 armour left
      // over gives 100 off health.
      {"FactorHalfThrough", 300, 0.5f, false, true, 100, 0, {50, 0}, true, false, false},
      // A factor of 0 changes neither: the hit still counts as one that did not kill.
      {"Factor0", 150, 0.f, false, true, 200, 100, {100, 100}, false, false, false},
      {"Factor0Huge", 1e9f, 0.f, false, true, 200, 100, {100, 100}, false, false, false},
      // Headshots double before the armour step when the document enables them, and only then.
      {"HeadshotDoubled", 50, 1.f, true, true, 200, 0, {100, 0}, false, false, false},
      {"HeadshotDisabled", 50, 1.f, true, false, 200, 50, {100, 50}, true, true, false},
      {"BodyHitNotDoubled", 50, 1.f, false, true, 200, 50, {100, 50}, true, true, false},
      // Death: exactly all points, and a health under half a percent, which rounds to 0 %.
      {"KilledExactly", 300, 1.f, false, true, 0, 0, {0, 0}, false, false, true},
      {"HalfPercentKills", 299, 1.f, false, true, 1, 0, {0, 0}, false, false, true},
      {"OnePercentLives", 298, 1.f, false, true, 2, 0, {1, 0}, true, false, false},
      {"OverkillFactorHalf", 1000, 0.5f, false, true, -600, 0, {0, 0}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(
        rig.health->Setup(StoreUnit([&](Json& hp) { hp["headshot"]["enabled"] = c.headshotEnabled; }), nullptr, kHost));
    Heard heard(*rig.health);

    // The hit, doubled for an enabled headshot, is multiplied by the factor to get the armour
    // loss. Any loss beyond the armour is divided by the factor again and taken from health.
    // OverkillFactorHalf: 1000 * 0.5 = 500, armour takes 100, the other 400 become 800 damage
    // points, and 200 - 800 = -600. Raw health may go below 0, while the percentage stops at 0.
    rig.health->SetDamage(Hit(c.damage, c.armorK, c.headshot));

    EXPECT_FLOAT_EQ(rig.health->CurrentHealth, c.health);
    EXPECT_FLOAT_EQ(rig.health->CurrentArmor, c.armor);
    // Death is decided on the whole percentage: 1 of 200 points is 0.5 %, which becomes 0 and
    // kills, while 2 of 200 is 1 % and lives.
    EXPECT_EQ(rig.health->HP, c.hp);
    EXPECT_EQ(rig.healthBar.shown(), c.healthBar);
    EXPECT_EQ(rig.armorBar.shown(), c.armorBar);
    // The bars follow the percentages without smoothing.
    EXPECT_FLOAT_EQ(rig.healthBar.bar->Progress(), static_cast<float>(c.hp.Health));
    EXPECT_FLOAT_EQ(rig.armorBar.bar->Progress(), static_cast<float>(c.hp.Armor));
    // OnHPChanged only when a percentage moved.
    EXPECT_EQ(heard.changes.size(), (c.hp == HitPoints{100, 100}) ? 0u : 1u);
    if (c.dies) {
      // A killing hit raises the death events instead of onGotDamage, so a listener never gets
      // both for one hit.
      EXPECT_EQ(heard.gotDamage, 0);
      ASSERT_EQ(heard.deaths.size(), 1u);
      EXPECT_EQ(heard.deaths[0].AttackerID, "player-1");
      EXPECT_EQ(heard.order, (std::vector<std::string>{"OnDead", "onDeath"}));
      EXPECT_EQ(rig.health->lastHitPos(), engine::Vector3(1.f, 2.f, 3.f));
      EXPECT_FALSE(rig.health->IsAlive());
      EXPECT_FALSE(rig.damageable->IsAlive());
    } else {
      EXPECT_EQ(heard.gotDamage, 1);
      EXPECT_TRUE(heard.deaths.empty());
      EXPECT_EQ(heard.onDeath, 0);
      // The hit position is recorded only by the hit that kills; after any other it keeps its
      // starting zero.
      EXPECT_EQ(rig.health->lastHitPos(), engine::Vector3(0.f));
    }
  }
}

TEST_F(UnitHealthTest, ADeadUnitIgnoresFurtherHitsAndDiesOnce) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));
  // This hit takes exactly the 100 armour and 200 health. The listeners are attached afterwards,
  // so anything they hear comes from a hit on a dead unit.
  rig.health->SetDamage(Hit(300, 1.f));
  Heard heard(*rig.health);

  rig.health->SetDamage(Hit(10, 1.f));
  rig.health->SetDamage(Hit(500, 0.5f, true));

  // Health stays at exactly 0; a hit that still counted would have pushed it below.
  EXPECT_FLOAT_EQ(rig.health->CurrentHealth, 0.f);
  EXPECT_TRUE(heard.changes.empty());
  EXPECT_TRUE(heard.deaths.empty());
  EXPECT_EQ(heard.gotDamage + heard.onDeath, 0);
}

TEST_F(UnitHealthTest, ResetAfterDeathGivesFullPointsAndHidesTheBars) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));
  rig.health->SetDamage(Hit(120, 0.5f));  // armour 40, health 200: both bars show
  ASSERT_TRUE(rig.armorBar.shown());
  rig.health->SetDamage(Hit(1000, 1.f));
  ASSERT_FALSE(rig.health->IsAlive());
  int respawned = 0;
  rig.health->OnRespawn.Add([&] { ++respawned; });

  // A reset restores points, percentages and bars without announcing a respawn, so code that waits
  // for OnRespawn has to go through Respawn.
  rig.health->ResetHealth();
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 100}));
  EXPECT_FLOAT_EQ(rig.health->CurrentHealth, 200.f);
  EXPECT_FLOAT_EQ(rig.health->CurrentArmor, 100.f);
  EXPECT_FALSE(rig.healthBar.shown());
  EXPECT_FALSE(rig.armorBar.shown());
  EXPECT_EQ(respawned, 0);

  // A reset life takes hits again; Respawn does the same reset and then tells its listeners.
  rig.health->SetDamage(Hit(50, 1.f));
  // A dead unit ignores hits, so losing 50 armour here proves that the reset made it alive again.
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 50}));
  rig.health->Respawn();
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 100}));
  EXPECT_EQ(respawned, 1);
}

TEST_F(UnitHealthTest, MaximaOfZeroGiveZeroPercentNeverNaN) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit([](Json& hp) { hp["armor"]["value"] = 0; }), nullptr, kHost));
  // The document's armour of 0 gives 0 % without a division.
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 0}));
  rig.health->SetDamage(Hit(50, 1.f));
  // With no armour the whole 50 comes off health: 150 of 200 is 75 %.
  EXPECT_EQ(rig.health->HP, (HitPoints{75, 0}));

  // The store refuses a health maximum of 0; one set by code still gives 0 %, not NaN.
  rig.health->MaxHealth = 0.f;
  // The raw health is still 150, so an unguarded division by the maximum of 0 would give infinity,
  // and the armour's 0 / 0 would give NaN.
  rig.health->RefreshHP();
  EXPECT_EQ(rig.health->HP, (HitPoints{0, 0}));
  rig.health->MaxHealth = -5.f;
  rig.health->CurrentHealth = 10.f;
  // Here a plain division would give 10 / -5, or -200 %; any maximum that is not above 0 has to
  // count as 0 %.
  rig.health->RefreshHP();
  EXPECT_EQ(rig.health->HP.Health, 0);
}

TEST_F(UnitHealthTest, MaximaNearTheTopOfTheFloatRangeStillGiveWholePercentages) {
  Rig rig;
  // A float ends near 3.4e38, so 3e38 * 100 would overflow. The percentage has to be worked out
  // without that product in float, for example by dividing first.
  ASSERT_TRUE(rig.health->Setup(StoreUnit([](Json& hp) {
                                  hp["health"]["value"] = 3e38;
                                  hp["armor"]["value"] = 1e38;
                                }),
                                nullptr, kHost));
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 100}));
  rig.health->SetDamage(Hit(2.5e38f, 1.f));
  // Armour takes 1e38 of the 2.5e38, and the remaining 1.5e38 is half of the 3e38 health.
  EXPECT_EQ(rig.health->HP, (HitPoints{50, 0}));
  rig.health->SetDamage(Hit(3e38f, 1.f));
  EXPECT_EQ(rig.health->HP, (HitPoints{0, 0}));
  EXPECT_FALSE(rig.health->IsAlive());
}

TEST_F(UnitHealthTest, HitsThatWouldPoisonOrHealThePointsAreRefused) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // A NaN or infinity would stay in the points for good. Negative damage would add health or
  // armour, and so would a negative factor, so each is refused before any point changes.
  const DamageImpact refused[] = {Hit(nan, 1.f), Hit(10, nan),  Hit(inf, 1.f),
                                  Hit(10, inf),  Hit(-50, 1.f), Hit(50, -1.f)};
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));
  Heard heard(*rig.health);
  for (const DamageImpact& impact : refused) rig.health->SetDamage(impact);

  EXPECT_FLOAT_EQ(rig.health->CurrentHealth, 200.f);
  EXPECT_FLOAT_EQ(rig.health->CurrentArmor, 100.f);
  EXPECT_TRUE(heard.changes.empty());
  EXPECT_EQ(heard.gotDamage, 0);
  // Named once, so a peer sending such hits cannot flood the log.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "UnitHealthController: hit refused"), 1);

  // Refusing hits must not block later ones: a valid hit on the same controller still takes its 10
  // armour.
  rig.health->SetDamage(Hit(10, 1.f));
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 90}));
}

TEST_F(UnitHealthTest, SpentArmourGoesToTheTutorialAsWholePointsWhenTheyChange) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));
  std::vector<int> spent;
  TutorialAPI::Instance()->Events.SpentArmorPointsMob.Add([&](int points) { spent.push_back(points); });

  rig.health->SetDamage(Hit(10.5f, 1.f));  // 10.5 spent: 10
  rig.health->SetDamage(Hit(0.4f, 1.f));   // 10.9: still 10, nothing raised
  rig.health->SetDamage(Hit(50, 0.f));     // armour untouched
  rig.health->SetDamage(Hit(500, 1.f));    // all of it

  // The event carries the running total of spent armour, not the share of one hit, and fractions
  // are cut off: 10.9 stays 10 where rounding to nearest would give 11. The last hit takes the
  // remaining 89.1, which brings the total to 100.
  EXPECT_EQ(spent, (std::vector<int>{10, 100}));
}

TEST_F(UnitHealthTest, TheSideComesFromTheDiplomacySection) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    Damageable::UnitSide side;
  };
  // The text is matched exactly, including its case. Anything else, whether another spelling, a
  // number or no key, ends as Zombies and does not stop the set-up.
  const Case cases[] = {
      {"Zombies", [](Json& d) { d["diplomacy"]["side"] = "ZOMBIES"; }, Damageable::UnitSide::Zombies},
      {"Peoples", [](Json& d) { d["diplomacy"]["side"] = "PEOPLES"; }, Damageable::UnitSide::Peoples},
      {"Marauders", [](Json& d) { d["diplomacy"]["side"] = "MARAUDERS"; }, Damageable::UnitSide::Marauders},
      {"OtherCase", [](Json& d) { d["diplomacy"]["side"] = "Peoples"; }, Damageable::UnitSide::Zombies},
      {"NotText", [](Json& d) { d["diplomacy"]["side"] = 1; }, Damageable::UnitSide::Zombies},
      {"NoSide", [](Json& d) { d["diplomacy"].erase("side"); }, Damageable::UnitSide::Zombies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Health_Side_") + c.name;
    Json document = Document(name);
    c.edit(document);
    Store(document);
    Rig rig;
    // The receiver starts on a side other than the expected one, so a row cannot pass just because
    // Setup left the old value in place, not even the rows that expect the default.
    rig.damageable->Side =
        Damageable::UnitSide::Marauders == c.side ? Damageable::UnitSide::Peoples : Damageable::UnitSide::Marauders;
    ASSERT_TRUE(rig.health->Setup(name, nullptr, kHost));
    EXPECT_EQ(rig.damageable->Side, c.side);
  }
}

TEST_F(UnitHealthTest, AMissingOrMistypedKeyStopsTheSetUpWithAnErrorNamingIt) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    const char* line;
  };
  const Case cases[] = {
      {"NoHeadshot", [](Json& hp) { hp.erase("headshot"); }, "field \"headshot.enabled\""},
      {"HeadshotFlagText", [](Json& hp) { hp["headshot"]["enabled"] = "yes"; }, "field \"headshot.enabled\""},
      {"NoMultiplier", [](Json& hp) { hp["headshot"].erase("damage_mult"); }, "field \"headshot.damage_mult\""},
      {"NoBarHeight", [](Json& hp) { hp.erase("bar_height"); }, "field \"bar_height\" is missing"},
      {"BarScaleText", [](Json& hp) { hp["bar_scale"] = "big"; }, "field \"bar_scale\" is \"big\""},
      {"BarShowNumber", [](Json& hp) { hp["bar_show"] = 1; }, "field \"bar_show\""},
      {"NoArmourColour", [](Json& hp) { hp["armor"].erase("color"); }, "field \"armor.color\""},
      {"NoIcon", [](Json& hp) { hp.erase("icon"); }, "field \"icon.name\""},
      {"NoIconShow", [](Json& hp) { hp["icon"].erase("show"); }, "field \"icon.show\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs().Clear();
    Rig rig;
    int loaded = 0;
    rig.health->events.onHealthLoaded.Add([&] { ++loaded; });
    // The store accepts these documents, since the error names a field and not a missing document.
    // It is therefore Setup that has to check each of these keys and their types.
    const std::string name = StoreUnit(c.edit);
    EXPECT_FALSE(rig.health->Setup(name, nullptr, kHost));
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(HasLog(engine::LogType::Error, "Unit \"" + name + "\" health: section \"hp\", " + c.line));
    // Nothing was half applied.
    EXPECT_EQ(rig.damageable->HitPoints.get(), nullptr);
    // 120 is the maximum the controller had before Setup, not the document's 200. All keys must be
    // read and checked before the first value is written, or a failed set-up would leave a
    // mixture.
    EXPECT_FLOAT_EQ(rig.health->MaxHealth, 120.f);
  }

  Rig rig;
  EXPECT_FALSE(rig.health->Setup("Health_NeverStored", nullptr, kHost));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Unit \"Health_NeverStored\" health: the unit has no document"));
  // Without a unit there is no name to look up, so Init reports the error and returns instead of
  // reaching through the null pointer.
  rig.health->Init(nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "UnitHealthController: Init without a unit"));
}

TEST_F(UnitHealthTest, ANegativeHeadshotMultiplierFallsBackToOne) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit([](Json& hp) { hp["headshot"]["damage_mult"] = -3; }), nullptr, kHost));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "\"headshot.damage_mult\" is -3, must not be below 0; 1 is used"));
  EXPECT_FLOAT_EQ(rig.damageable->headshotMultiplier, 1.f);
  // With the multiplier at 1 the headshot costs 50 armour. The document's -3 would have turned it
  // into -150, a hit that gives points back. Unlike a missing key, a negative value is replaced
  // and the set-up still succeeds.
  rig.health->SetDamage(Hit(50, 1.f, true));
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 50}));
}

TEST_F(UnitHealthTest, WithoutABarViewOrReceiverTheHealthStillWorks) {
  Rig rig(false);
  // The receiver has to be gone before Setup looks for it. The rig's pointer to it dangles from
  // here on and must not be used.
  engine::DestroyImmediate(rig.damageable);
  // Both parts are optional for the health itself: each absence is logged, yet Setup returns true
  // and hits still count.
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no health bar view among its children"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no damage receiver on the unit"));
  rig.health->SetDamage(Hit(300, 1.f));
  EXPECT_FALSE(rig.health->IsAlive());
}

// The roles decide at set-up which parts work here.
TEST_F(UnitHealthTest, TheRoleDecidesAtSetUpWhetherTheBarWorksAndWhetherHitsApply) {
  struct Case {
    const char* name;
    UniUnit::UnitViewRole role;
    bool barActive;
    bool barFollows;
    bool hitsApply;
  };
  const Case cases[] = {
      {"Host", {true, true}, true, true, true},
      {"DedicatedServer", {true, false}, false, false, true},
      {"Client", {false, true}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs().Clear();
    Rig rig;
    // Listeners present before Setup are counted first, so the difference below is only what Setup
    // itself connected.
    const int listeners = static_cast<int>(rig.health->OnHPChanged.Count());
    ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, c.role));
    EXPECT_EQ(rig.view->gameObject()->activeSelf(), c.barActive);
    // The bar listens only where somebody looks at it.
    EXPECT_EQ(static_cast<int>(rig.health->OnHPChanged.Count()) - listeners, c.barFollows ? 1 : 0);

    rig.health->SetDamage(Hit(50, 1.f));
    // On a client the hit is refused with a warning and the percentages stay full; only a peer
    // with the server role changes points.
    EXPECT_EQ(rig.health->HP, c.hitsApply ? (HitPoints{100, 50}) : (HitPoints{100, 100}));
    EXPECT_EQ(HasLog(engine::LogType::Warning, "a client does not apply hits"), !c.hitsApply);

    // A client's percentages come from the networked state, through the same event.
    rig.health->HP = {60, 20};
    // Stands in for the networked state: the percentages are written and the event is raised by
    // hand, without a hit. The dedicated server's bar does not listen and stays at 100.
    rig.health->OnHPChanged.Invoke(rig.health->HP);
    EXPECT_FLOAT_EQ(rig.healthBar.bar->Progress(), c.barFollows ? 60.f : 100.f);
  }
}

TEST_F(UnitHealthTest, TheBarFollowsOneControllerAndLetsGoWhenDestroyed) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit(), nullptr, kHost));
  // The controller connects the bar again before its first frame: still one listener.
  Step();
  EXPECT_EQ(rig.health->OnHPChanged.Count(), 1u);

  engine::DestroyImmediate(rig.view->gameObject());
  // The view must remove its listener when it is destroyed. Otherwise the next hit would call into
  // a view that no longer exists.
  EXPECT_EQ(rig.health->OnHPChanged.Count(), 0u);
  rig.health->SetDamage(Hit(50, 1.f));
  EXPECT_EQ(rig.health->HP, (HitPoints{100, 50}));
}

TEST_F(UnitHealthTest, TheBarIsStyledByTheHpSection) {
  engine::Sprite skull("skull", "icons.png", engine::Rect{0, 0, 8, 8});
  engine::Sprite other("other", "icons.png", engine::Rect{8, 0, 8, 8});
  UniUnit::UnitIconList icons;
  // The wanted sprite is second in the list, so a lookup that took the first entry instead of
  // comparing names would show the wrong icon.
  icons.icons = {&other, &skull};

  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    std::function<void(const Rig&)> check;
  };
  // A grey that neither document colour produces, so a colour left alone can be told from one that
  // was written.
  const engine::Color kStart{0.5f, 0.5f, 0.5f, 1.f};
  const Case cases[] = {
      {"AsWritten", nullptr,
       [&](const Rig& rig) {
         // The height of 2 becomes 150 and the 0.25 of LowBar becomes -25, which fits (height -
         // 0.5) * 100. Heights below 0.5 therefore put the bar under its parent's origin.
         EXPECT_EQ(rig.view->transform()->localPosition(), engine::Vector3(0.f, 150.f, 0.f));
         EXPECT_EQ(rig.healthBar.color->color(), (engine::Color{1.f, 0.f, 0.f, 1.f}));
         EXPECT_EQ(rig.armorBar.color->color(), (engine::Color{0.f, 0.f, 1.f, 1.f}));
         EXPECT_EQ(rig.icon->sprite(), &skull);
         EXPECT_TRUE(rig.icon->enabled());
         EXPECT_EQ(rig.hpRoot->localScale(), engine::Vector3(1.5f));
         EXPECT_TRUE(rig.hpRoot->gameObject()->activeSelf());
       }},
      {"LowBar", [](Json& hp) { hp["bar_height"] = 0.25; },
       [](const Rig& rig) { EXPECT_EQ(rig.view->transform()->localPosition(), engine::Vector3(0.f, -25.f, 0.f)); }},
      {"ColoursThatDoNotParseStay",
       [](Json& hp) {
         hp["health"]["color"] = "#12";
         hp["armor"]["color"] = "not a colour";
       },
       [&](const Rig& rig) {
         EXPECT_EQ(rig.healthBar.color->color(), kStart);
         EXPECT_EQ(rig.armorBar.color->color(), kStart);
       }},
      {"IconHidden", [](Json& hp) { hp["icon"]["show"] = false; },
       [&](const Rig& rig) {
         // Hiding the icon only disables the image. The sprite is assigned all the same, so
         // showing it later needs no second lookup.
         EXPECT_EQ(rig.icon->sprite(), &skull);
         EXPECT_FALSE(rig.icon->enabled());
       }},
      {"IconNotInTheList", [](Json& hp) { hp["icon"]["name"] = "crown"; },
       [](const Rig& rig) { EXPECT_EQ(rig.icon->sprite(), nullptr); }},
      {"RootHidden", [](Json& hp) { hp["bar_show"] = false; },
       [](const Rig& rig) { EXPECT_FALSE(rig.hpRoot->gameObject()->activeSelf()); }},
      {"HeightBeyondTheFloatRange", [](Json& hp) { hp["bar_height"] = 1e37; },
       [&](const Rig& rig) {
         // 1e37 fits in a float, but scaled by 100 it does not. The bar keeps the 7 it was given
         // before Setup, and the set-up still succeeds.
         EXPECT_EQ(rig.view->transform()->localPosition(), engine::Vector3(0.f, 7.f, 0.f));
         EXPECT_TRUE(HasLog(engine::LogType::Error, "beyond the float range; the bar stays where it is"));
       }},
      {"Scale", [](Json& hp) { hp["bar_scale"] = 0.5; },
       [](const Rig& rig) { EXPECT_EQ(rig.hpRoot->localScale(), engine::Vector3(0.5f)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The starting state differs from what the rows expect Setup to write: grey bars, the other
    // sprite, a visible health bar and a height of 7. A step that Setup skipped would show up as
    // one of these leftovers.
    rig.healthBar.color->SetColor(kStart);
    rig.armorBar.color->SetColor(kStart);
    rig.icon->SetSprite(&other);
    rig.healthBar.bar->gameObject()->SetActive(true);
    rig.view->transform()->SetLocalPosition({0.f, 7.f, 0.f});
    ASSERT_TRUE(rig.health->Setup(StoreUnit(c.edit), &icons, kHost));
    // Both bars start hidden, whatever the template had.
    EXPECT_FALSE(rig.healthBar.shown());
    EXPECT_FALSE(rig.armorBar.shown());
    c.check(rig);
  }
}

TEST_F(UnitHealthTest, TheIconIsShownAndHiddenOnRequest) {
  Rig rig;
  ASSERT_TRUE(rig.health->Setup(StoreUnit([](Json& hp) { hp["icon"]["show"] = false; }), nullptr, kHost));
  // A request overrides the document's setting: the icon was set up as hidden and is enabled all
  // the same. Setup also accepts having no icon list at all.
  rig.view->ShowIcon();
  EXPECT_TRUE(rig.icon->enabled());
  rig.view->HideIcon();
  EXPECT_FALSE(rig.icon->enabled());
}

}  // namespace
