/*
 * Checks how held fire, auto-shoot and melee swings turn into shots, spread, hits and damage
 * requests. A typical test fills a settings object, equips it, puts an enemy or a wall on the z
 * axis ahead, steps frames of 1/16 s and then reads the weapon's counters and the rig's lists of
 * requests, damage events and spreads. Those lists last for the whole test, so a test that counts
 * entries case by case has to clear them first. Tests that loop over cases with a new weapon
 * destroy the player, and whatever stood ahead of it, before the next turn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/physics/Rigidbody.h"
#include "player/Grenade.h"
#include "rules/Arrangement.h"
#include "seams/PlayerDataController.h"
#include "tests/support/player/WeaponTestRig.h"
#include "units/UnitHitpoints.h"

namespace weapontest {
namespace {

// Adds to the rig a target too wide to miss and a store of templates. The store is emptied in the
// destructor, after the test body has finished cloning from them.
class FirstPersonWeaponFireTest : public WeaponTest {
 protected:
  // A wide enemy 5 m ahead whose torso takes every pellet.
  Enemy WideEnemy(Side side = Side::Zombies) {
    Enemy enemy = MakeEnemy(Vector3(0.f, 0.f, 5.f), side);
    // With its near face at 4.5 and 3 to either side, the torso catches rays turned by up to about
    // 33 degrees from the axis.
    enemy.torso->GetComponent<engine::BoxCollider>()->SetSize(Vector3(6.f, 6.f, 1.f));
    // With the head gone each hit is a body hit, so the counts do not depend on where a pellet
    // lands.
    enemy.head->SetActive(false);
    return enemy;
  }
  // A template that the weapon clones on a hit; counted by name.
  GameObject* EffectTemplate(const std::string& name) {
    // Tests that loop make a new template of the same name each turn. They pile up until the
    // destructor, which is harmless to the counts, since those look for the "(Clone)" name.
    GameObject* effect = GameObject::CreateTemplate(name);
    _effects.push_back(effect);
    return effect;
  }
  // Needs the exact name of the clone, such as "Shell(Clone)"; the bare name would count templates
  // or nothing at all.
  static int CountObjects(const std::string& name) {
    int count = 0;
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name() == name) ++count;
    }
    return count;
  }
  ~FirstPersonWeaponFireTest() override {
    for (GameObject* effect : _effects) engine::DestroyImmediate(effect);
  }

 private:
  std::vector<GameObject*> _effects;
};

// One second of held fire at a wide enemy, per weapon kind.
TEST_F(FirstPersonWeaponFireTest, FireRateSpreadAndPelletsFollowTheWeaponKind) {
  struct Case {
    const char* name;
    std::function<void(WeaponSettings&)> make;
    bool shellController;  // its "Fire" state lasts 0.25 s
    int shots;             // magazine used
    // Pellets rather than shots: four volleys of 8 give 32.
    int spreads;
    int hits;
    // The expected AtackIndex, which stays 0 for the automatic rifle, the flamethrower and the
    // minigun and grows by one a shot for the others.
    int attacks;
  };
  const std::vector<Case> cases = {
      // 480 a minute is 0.125 s; a shot needs more than that: every third frame of 1/16 s.
      {"automatic rifle", [](WeaponSettings& w) { w.ShootSettings.automaticFire = true; }, false, 6, 6, 6, 0},
      {"semi-automatic pistol", [](WeaponSettings&) {}, false, 6, 6, 6, 6},
      // The "Fire" state closes the gate: a volley when it ends, every fourth frame.
      {"shotgun of 8 pellets",
       [](WeaponSettings& w) {
         w.ShootSettings.useShotgunSpread = true;
         w.ShootSettings.pellets = 8;
       },
       true, 4, 32, 32, 4},
      // Two from the magazine a shot: ten last five shots.
      {"flamethrower",
       [](WeaponSettings& w) {
         w.ShootSettings.flamethrower = true;
         w.ShopSettings.MaxAmmoInMag = 10;
         // A single magazine with no reserve: once the ten are gone no reload can refill it, and
         // the difference stays 10.
         w.ShopSettings.maxUnit = 1;
       },
       false, 10, 5, 5, 0},
      // The first rate-limited frame only spins it up.
      {"minigun", [](WeaponSettings& w) { w.ShootSettings.minigun = true; }, false, 5, 5, 5, 0},
      // A launch each time the "Fire" state has ended, no rate of its own.
      {"grenade launcher", [](WeaponSettings& w) { w.ShootSettings.grenadeLauncher = true; }, true, 4, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    damageEvents.clear();
    spreads.clear();
    auto settings = Definition(c.name);
    // Set before make runs, so that the flamethrower can replace it with 10. For the others 100
    // rounds outlast the second and keep a reload out of the count.
    settings->ShopSettings.MaxAmmoInMag = 100;
    c.make(*settings);
    if (settings->ShootSettings.grenadeLauncher) settings->ShootSettings.projectile = EffectTemplate("Shell");
    Equip(settings, c.shellController);
    Enemy enemy = WideEnemy();
    // Read from the weapon because the starting magazine differs: 10 for the flamethrower, 100 for
    // the rest.
    int start = weapon->AmmoInMag();
    HoldFire(true);
    // Sixteen frames are one second. The rifle fires in frames 1, 4, 7, 10, 13 and 16, six shots;
    // the shotgun in 1, 5, 9 and 13, four; the minigun loses frame 1 to spinning up and gets five.
    Frames(16);
    HoldFire(false);
    EXPECT_EQ(start - weapon->AmmoInMag(), c.shots);
    EXPECT_EQ(static_cast<int>(spreads.size()), c.spreads);
    EXPECT_EQ(static_cast<int>(damageEvents.size()), c.hits);
    // One request per damage event: no hit is reported twice or lost between the two.
    EXPECT_EQ(static_cast<int>(requests.size()), c.hits);
    EXPECT_EQ(weapon->AtackIndex(), c.attacks);
    if (settings->ShootSettings.grenadeLauncher) {
      EXPECT_EQ(CountObjects("Shell(Clone)"), 4);
    }
    engine::DestroyImmediate(player);
    engine::DestroyImmediate(enemy.body->gameObject());
  }
}

// Pins the comparison as strict: a gap equal to the limit is still too short. 60 / 960 is 0.0625,
// which binary floating point holds exactly, so rounding cannot blur the result.
TEST_F(FirstPersonWeaponFireTest, AFrameExactlyOneGapAfterTheLastShotDoesNotFire) {
  auto settings = Definition("smg");
  settings->ShootSettings.automaticFire = true;
  settings->ShootSettings.fireRate = 960.f;  // 1/16 s: exactly one frame
  settings->ShopSettings.MaxAmmoInMag = 100;
  Equip(settings);
  HoldFire(true);
  Frames(16);
  // Shots in frames 1, 3, 5 and so on to 15, eight in all; if an equal gap were enough there would
  // be 16.
  EXPECT_EQ(100 - weapon->AmmoInMag(), 8);  // every other frame
}

TEST_F(FirstPersonWeaponFireTest, HoldingFireLowersAccuracyToItsFloorAndAPauseRestoresIt) {
  struct Case {
    const char* name;
    bool aimed;
    float after2s;  // spread of the shot at two seconds of hold
    // From the hip accuracy stops at accuracyMin, 0.5, so the spread stops at (1 - 0.5) x 10 = 5.
    // Aimed, it stops at 4, which means accuracy holds at 0.6 although accuracyMin is the same.
    float floor;
  };
  for (const Case& c : {Case{"from the hip", false, 2.f, 5.f}, Case{"aimed", true, 2.f, 4.f}}) {
    SCOPED_TRACE(c.name);
    auto settings = Definition("rifle");
    settings->ShootSettings.automaticFire = true;
    // A shot every other frame gives a dense series: 96 frames make 48 shots, above the 40 asked
    // for below.
    settings->ShootSettings.fireRate = 960.f;
    settings->ShootSettings.accuracyNorm = 1.f;
    settings->ShootSettings.accuracyAimed = 1.f;
    settings->ShootSettings.accuracyMin = 0.5f;
    settings->ShootSettings.maxAngle = 10.f;
    // Large enough that no reload interrupts the hold.
    settings->ShopSettings.MaxAmmoInMag = 1000;
    Equip(settings);
    PressKey(engine::KeyCode::V, c.aimed);
    Frame();  // the zoom reaches the animator
    // Drops the spreads of the previous case, so that the first new entry belongs to this hold.
    spreads.clear();
    HoldFire(true);
    std::vector<float> holds;
    std::vector<float> spreadAtShot;
    // Six seconds, because the hip floor of 5 is reached only after five.
    for (int i = 0; i < 16 * 6; ++i) {
      std::size_t before = spreads.size();
      // Read before the frame runs: the spread of a shot follows the hold as it stood when the
      // frame began, and a value read afterwards could be 0.0625 too high.
      float hold = weapon->holdTime();
      Frame();
      if (spreads.size() > before) {
        holds.push_back(hold);
        spreadAtShot.push_back(spreads.back());
      }
    }
    ASSERT_GT(holds.size(), 40u);
    EXPECT_FLOAT_EQ(spreadAtShot.front(), 0.f);  // the first shot has full accuracy
    for (std::size_t i = 0; i < holds.size(); ++i) {
      // accuracy = 1 - hold / 10, spread = (1 - accuracy) x 10 = the hold, up to the floor.
      EXPECT_NEAR(spreadAtShot[i], std::min(holds[i], c.floor), 1e-3f) << "shot " << i;
    }
    // Around two seconds in.
    for (std::size_t i = 0; i < holds.size(); ++i) {
      if (holds[i] >= 2.f) {
        // The first shot at or after two seconds may come one frame late, at 2.0625; the tolerance
        // of 0.07 covers that.
        EXPECT_NEAR(spreadAtShot[i], c.after2s, 0.07f);
        break;
      }
    }
    EXPECT_FLOAT_EQ(spreadAtShot.back(), c.floor);
    HoldFire(false);
    // 0.5625 s, enough for the hold time to drop back to zero.
    Frames(9);  // more than half a second without a shot
    EXPECT_EQ(weapon->holdTime(), 0.f);
    // Leaves the list to the single shot after the pause, which must again have no spread.
    spreads.clear();
    HoldFire(true);
    Frame();
    ASSERT_EQ(spreads.size(), 1u);
    EXPECT_FLOAT_EQ(spreads[0], 0.f);
    HoldFire(false);
    PressKey(engine::KeyCode::V, false);
    engine::DestroyImmediate(player);
  }
}

// Calls the static helper directly, without a weapon. The two angles are in degrees, and nine
// pairs from -5, 0 and 5 cover both signs, each axis alone and both together.
TEST_F(FirstPersonWeaponFireTest, TheSpreadTurnsTheRayByAtMostItsAngleEachWay) {
  engine::Vector3 forward(0.f, 0.f, 1.f);
  for (float x : {-5.f, 0.f, 5.f}) {
    for (float y : {-5.f, 0.f, 5.f}) {
      engine::Vector3 turned = FirstPersonWeaponController::RotateByAngles(forward, {x, y});
      EXPECT_NEAR(glm::length(turned), 1.f, 1e-5f);
      float angle = engine::math::Angle(forward, turned);
      // Two turns at right angles add up to no more than their diagonal: 5 and 5 give at most
      // about 7.07.
      EXPECT_LE(angle, std::sqrt(x * x + y * y) + 0.01f);
      if (x != 0.f || y != 0.f) {
        // Each pair other than 0, 0 has at least one angle of 5, so the ray must really have
        // turned, not just stayed within the limit.
        EXPECT_GT(angle, 4.9f);
      }
    }
  }
  // A ray straight down has no first axis: it still turns by the second and stays whole.
  engine::Vector3 down = FirstPersonWeaponController::RotateByAngles({0.f, -1.f, 0.f}, {3.f, 3.f});
  // Normalising an axis of zero length would give NaN, and NaN fails this comparison too.
  EXPECT_NEAR(glm::length(down), 1.f, 1e-5f);
}

// The weapon reports the base damage and marks a headshot with a flag: the head case still sends
// 25, not 75. The multiplier of 3 travels beside it in the event, for a body hit as well. The
// ten-times switch, by contrast, is already in the number: 25 becomes 250.
TEST_F(FirstPersonWeaponFireTest, HeadAndBodyHitsReachTheDamageReceiverWithTheWeaponsFactors) {
  struct Case {
    const char* name;
    float enemyHeight;  // the torso's centre: the head is 0.7 above it
    bool headshot;
    bool times10;
    int damage;
  };
  for (const Case& c : {Case{"body", 0.f, false, false, 25}, Case{"head", -0.7f, true, false, 25},
                        Case{"body, ten times", 0.f, false, true, 250}}) {
    SCOPED_TRACE(c.name);
    requests.clear();
    damageEvents.clear();
    Performance::PlayerDamageX10 = c.times10;
    auto settings = Definition("rifle");
    settings->ShopSettings.Damage = 25;
    settings->ShopSettings.DamageArmorK = 0.5f;
    settings->ShootSettings.bulletForce = 100.f;
    Equip(settings);
    // The shot runs along y = 0. Lowering the enemy by 0.7 brings the head, otherwise 0.7 above
    // the torso's centre, onto that line.
    Enemy enemy = MakeEnemy(Vector3(0.f, c.enemyHeight, 10.f));
    HoldFire(true);
    Frame();
    HoldFire(false);
    // Stops here if no request came, since the next line reads the first entry.
    ASSERT_EQ(requests.size(), 1u);
    const DamageImpact& impact = requests[0];
    EXPECT_FLOAT_EQ(impact.DamageValue, static_cast<float>(c.damage));
    EXPECT_EQ(impact.Headshot, c.headshot);
    EXPECT_FLOAT_EQ(impact.DamageArmorK, 0.5f);
    EXPECT_FALSE(impact.DamageExplosion);
    EXPECT_EQ(impact.AttackerID, PlayerDataController::Instanse()->ID());
    // The near faces of the boxes: a head 0.4 deep at 10 begins at 9.8, a torso 1 deep at 9.5.
    float face = c.headshot ? 9.8f : 9.5f;
    EXPECT_NEAR(impact.HitPointPosition.z, face, 1e-3f);
    EXPECT_NEAR(impact.DamageForce.z, 100.f * 20.f, 1e-2f);  // a live target is pushed twenty times as hard
    ASSERT_EQ(damageEvents.size(), 1u);
    EXPECT_EQ(damageEvents[0].damage, c.damage);
    EXPECT_EQ(damageEvents[0].headshot, c.headshot);
    EXPECT_FLOAT_EQ(damageEvents[0].multiplier, 3.f);
    EXPECT_NEAR(weapon->LastTarget().z, face, 1e-3f);
    engine::DestroyImmediate(player);
    engine::DestroyImmediate(enemy.body->gameObject());
  }
}

TEST_F(FirstPersonWeaponFireTest, AHeadshotAndABodyHitOnAnOlderEnemyComeOffItsArmourAndHealthByTheirFactors) {
  struct Case {
    const char* name;
    float enemyHeight;
    // Share of the damage that armour loses. Starting from 50 armour, a body hit takes 25 x 0.5 =
    // 12.5 and leaves 37.5; a headshot takes 75 x 0.5 = 37.5 and leaves 12.5.
    float armorK;
    float armourLeft;
    // Stays at 120 while the armour holds. With the factor 2, 25 of the 75 use up the armour and
    // the other 50 bring health to 70.
    float healthLeft;
  };
  // 25 damage, 75 on the head; armour loses damage x the factor, health what armour could not take
  // (with the factor 2, 50 armour holds 25 of the 75).
  for (const Case& c : {Case{"body", 0.f, 0.5f, 37.5f, 120.f}, Case{"head", -0.7f, 0.5f, 12.5f, 120.f},
                        Case{"head, heavy rounds", -0.7f, 2.f, 0.f, 70.f}}) {
    SCOPED_TRACE(c.name);
    auto settings = Definition("rifle");
    settings->ShopSettings.Damage = 25;
    settings->ShopSettings.DamageArmorK = c.armorK;
    Equip(settings);
    GameObject* unit = GameObject::Create("Zombie");
    // Kept inactive until the side and the hit points are set, so the unit first becomes active
    // with both in place.
    unit->SetActive(false);
    auto* hitPoints = unit->AddComponent<UnitHitpoints>();
    auto* body = unit->AddComponent<Damageable>();
    body->Side = Side::Zombies;
    body->HitPoints = hitPoints;
    unit->SetActive(true);
    // As a host does: the request goes straight into the hit points.
    body->OnDamageRequest.Add([hitPoints](const DamageImpact& impact) { hitPoints->SetDamage(impact); });
    unit->transform()->SetPosition(Vector3(0.f, c.enemyHeight, 10.f));
    // The torso spans 0.5 to either side of its centre and the head runs from 0.5 to 0.9 above it.
    // They meet without overlapping, so a ray through the middle of one cannot strike the other
    // first.
    for (const auto& [name, tag, y, size] :
         {std::tuple{"Torso", "Enemy", 0.f, 1.f}, std::tuple{"Head", "EnemyHead", 0.7f, 0.4f}}) {
      GameObject* part = GameObject::Create(name, unit->transform());
      part->SetTag(tag);
      part->SetLayer(engine::Layers::kZombies);
      part->transform()->SetLocalPosition(Vector3(0.f, y, 0.f));
      part->AddComponent<engine::BoxCollider>()->SetSize(Vector3(size));
    }
    HoldFire(true);
    Frame();
    HoldFire(false);
    EXPECT_FLOAT_EQ(hitPoints->CurrentArmor, c.armourLeft);
    EXPECT_FLOAT_EQ(hitPoints->CurrentHealth, c.healthLeft);
    engine::DestroyImmediate(unit);
    engine::DestroyImmediate(player);
  }
}

// The player counts as one of Peoples: that side is hurt only with friendly fire on, while Zombies
// and Marauders are hurt without it. Switching it on must not spare an enemy.
TEST_F(FirstPersonWeaponFireTest, FriendlyFireAndSidesDecideWhetherAHitDamages) {
  struct Case {
    Side target;
    bool friendlyFire;
    bool damages;
  };
  for (const Case& c :
       {Case{Side::Zombies, false, true}, Case{Side::Marauders, false, true}, Case{Side::Peoples, false, false},
        Case{Side::Peoples, true, true}, Case{Side::Zombies, true, true}}) {
    SCOPED_TRACE(testing::Message() << "side " << static_cast<int>(c.target) << ", friendly fire " << c.friendlyFire);
    requests.clear();
    damageEvents.clear();
    LevelOptions::Instance()->FriendlyFireDamage = c.friendlyFire;
    auto settings = Definition("rifle");
    settings->Prefabs.enemyImpactPrefab = EffectTemplate("Blood");
    Equip(settings);
    Enemy enemy = MakeEnemy(Vector3(0.f, 0.f, 10.f), c.target);
    HoldFire(true);
    Frame();
    HoldFire(false);
    EXPECT_EQ(requests.size(), c.damages ? 1u : 0u);
    EXPECT_EQ(damageEvents.size(), c.damages ? 1u : 0u);
    EXPECT_EQ(CountObjects("Blood(Clone)"), 1);  // the body shows the hit either way
    engine::DestroyImmediate(player);
    engine::DestroyImmediate(enemy.body->gameObject());
    // The effects outlive the enemy they sprang from, and the count above goes by name, so one
    // left over would make the next case find two.
    for (auto* blood : engine::FindObjectsOfType<engine::Transform>()) {
      if (blood->gameObject()->name() == "Blood(Clone)") engine::DestroyImmediate(blood->gameObject());
    }
  }
}

// The flag tells two cases with the same aim point apart. Open sky leaves it true; a target found
// at 49.5, past the bulletDistance of 20, turns it false.
TEST_F(FirstPersonWeaponFireTest, AimingAtSkyOrBeyondRangeGivesTheFixedAimPoint) {
  auto settings = Definition("pistol");
  settings->ShootSettings.bulletDistance = 20.f;
  Equip(settings);
  Frame();
  EXPECT_NEAR(weapon->GetTarget().z, 100.f, 1e-3f);  // open sky
  EXPECT_TRUE(FirstPersonWeaponController::bulletDistanceValid);
  Enemy enemy = MakeEnemy(Vector3(0.f, 0.f, 50.f));  // within 200, beyond 20
  Frame();
  EXPECT_NEAR(weapon->GetTarget().z, 100.f, 1e-3f);
  EXPECT_FALSE(FirstPersonWeaponController::bulletDistanceValid);
  // The same enemy is moved into range, so the distance is the only thing that changes: its near
  // face is now at 9.5.
  enemy.body->transform()->SetPosition(Vector3(0.f, 0.f, 10.f));
  Frame();
  EXPECT_NEAR(weapon->GetTarget().z, 9.5f, 1e-3f);
  EXPECT_TRUE(FirstPersonWeaponController::bulletDistanceValid);
}

TEST_F(FirstPersonWeaponFireTest, AutoShootFiresAtEnemiesOfAnotherSideOnlyWhileTheSettingAndTheRulesAllow) {
  struct Case {
    const char* name;
    // Reversed against what the name suggests, and so is the comparison with 0 further down.
    int preference;  // "autoshoot": 0 is on
    bool rulesAllow;
    Side target;
    bool fires;
  };
  for (const Case& c :
       {Case{"on, at an enemy", 0, true, Side::Zombies, true},
        Case{"on, at a team-mate", 0, true, Side::Peoples, false}, Case{"switched off", 1, true, Side::Zombies, false},
        Case{"the match forbids it", 0, false, Side::Zombies, false}}) {
    SCOPED_TRACE(c.name);
    engine::PlayerPrefs::SetInt("autoshoot", c.preference);
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->AutoShoot = c.rulesAllow;
    hud().GameRules.SetValue(rules);
    Equip(Definition("rifle"));
    Enemy enemy = MakeEnemy(Vector3(0.f, 0.f, 10.f), c.target);
    // Facing a team-mate auto-shoot still reads as enabled and yet does not fire, so the side of
    // the target is a separate condition from the switch.
    EXPECT_EQ(weapon->AutoShootEnabled(), c.preference == 0 && c.rulesAllow);
    Frames(2);  // no key pressed
    EXPECT_EQ(weapon->AmmoInMag() < 30, c.fires);
    engine::DestroyImmediate(player);
    engine::DestroyImmediate(enemy.body->gameObject());
  }
}

// Auto-shoot is left at its default here. The enemy ahead and the two frames are the same for the
// three kinds, so the difference in the magazine comes from the kind of weapon alone.
TEST_F(FirstPersonWeaponFireTest, AutoShootDoesNotFireLaunchersOrFlamethrowersButThrowsGrenades) {
  struct Case {
    const char* name;
    std::function<void(WeaponSettings&)> make;
    bool fires;
  };
  const std::vector<Case> cases = {
      {"grenade launcher", [](WeaponSettings& w) { w.ShootSettings.grenadeLauncher = true; }, false},
      {"flamethrower", [](WeaponSettings& w) { w.ShootSettings.flamethrower = true; }, false},
      {"hand grenade", [](WeaponSettings& w) { w.ShootSettings.grenade = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = Definition(c.name);
    settings->ShootSettings.projectile = EffectTemplate("Thrown");
    c.make(*settings);
    Equip(settings);
    Enemy enemy = MakeEnemy(Vector3(0.f, 0.f, 10.f));
    Frames(2);
    EXPECT_EQ(weapon->AmmoInMag() < 30, c.fires);
    engine::DestroyImmediate(player);
    engine::DestroyImmediate(enemy.body->gameObject());
  }
}

TEST_F(FirstPersonWeaponFireTest, TheAutoShootSwitchChangesTheSettingRemembersItAndSwapsTheLasers) {
  Equip(Definition("AK47"));
  auto* laser = player->AddComponent<engine::LineRenderer>();
  GameObject* manualObject = GameObject::Create("Manual", player->transform());
  auto* manual = manualObject->AddComponent<engine::LineRenderer>();
  weapon->LaserLine = laser;
  weapon->LaserLineManualShoot = manual;
  std::vector<FirstPersonWeaponController*> heard;
  // The listener also runs at once on being added; the list is cleared afterwards so that it holds
  // only what the switch itself causes.
  hud().WeaponAutoShootChanged.AddListenerAndRun(
      laser, [&](const engine::Ref<FirstPersonWeaponController>& w) { heard.push_back(w.get()); });
  heard.clear();

  EXPECT_TRUE(weapon->AutoShootEnabled());
  weapon->SetAutoShootEnabled(false);
  EXPECT_FALSE(weapon->AutoShootEnabled());
  // Two settings are written with opposite meanings: "autoshoot" is 1 for off, while the one
  // carrying the weapon's name is 0 for off. The default of -1 would show a key that was not
  // written.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("autoshoot", -1), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AutoShootEnabledAK47", -1), 0);
  EXPECT_FALSE(laser->enabled());
  EXPECT_TRUE(manual->enabled());
  // One change, one notice, carrying the weapon that was switched.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], weapon);

  weapon->SetAutoShootEnabled(true);
  EXPECT_TRUE(weapon->AutoShootEnabled());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("autoshoot", -1), 0);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AutoShootEnabledAK47", -1), 1);
  EXPECT_TRUE(laser->enabled());
  EXPECT_FALSE(manual->enabled());

  // While the match forbids auto-shoot, the switch cannot turn it on.
  auto rules = std::make_shared<Arrangement::GameRulesConfig>();
  rules->AutoShoot = false;
  hud().GameRules.SetValue(rules);
  weapon->SetAutoShootEnabled(true);
  EXPECT_FALSE(weapon->AutoShootEnabled());
  // The refused request is remembered as off under the weapon's name, not as the value asked for.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AutoShootEnabledAK47", -1), 0);
  EXPECT_FALSE(laser->enabled());
}

// The enemies stand about 1.6, 2.5 and 6 m away. A single request shows that the swing does not
// cut through to the next body, and the event's point tells which of them was struck.
TEST_F(FirstPersonWeaponFireTest, AMeleeSwingHurtsOnlyTheNearestBodyInReach) {
  auto settings = Definition("machete");
  settings->MeleeSettings.isMeleeWeapon = true;
  settings->ShopSettings.Damage = 40;
  settings->AudioClips.enemyImpact.push_back(impactClip.get());
  Equip(settings);
  Enemy nearer = MakeEnemy(Vector3(0.5f, 0.f, 1.5f));
  Enemy farther = MakeEnemy(Vector3(-0.5f, 0.f, 2.5f));
  Enemy outside = MakeEnemy(Vector3(0.f, 0.f, 6.f));
  HoldFire(true);
  Frame();
  HoldFire(false);
  EXPECT_EQ(weapon->AtackIndex(), 1);
  EXPECT_TRUE(requests.empty());  // the blow lands a tenth of a second later
  // Two frames, 0.125 s, pass the tenth of a second before the blow lands.
  Frames(2);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FLOAT_EQ(requests[0].DamageValue, 40.f);
  EXPECT_EQ(requests[0].HitPointPosition, Vector3(0.f));  // a blow gives no hit point
  ASSERT_EQ(damageEvents.size(), 1u);
  EXPECT_EQ(damageEvents[0].point, nearer.body->transform()->position());
  // At least one, because the swing may play a sound of its own besides the impact.
  EXPECT_GE(components->mainAudioSource->oneShotCount(), 1);
  // A strike never uses up the weapon.
  EXPECT_EQ(weapon->AmmoInMag(), 1);
  (void)farther;
  (void)outside;
}

// Only the concrete list is given a clip. The plank wall therefore shows that a surface without a
// sound stays silent instead of borrowing another's.
TEST_F(FirstPersonWeaponFireTest, AMeleeSwingAtNobodySoundsTheSurfaceItMeets) {
  struct Case {
    const char* tag;
    bool sounds;
  };
  for (const Case& c : {Case{"Concrete", true}, Case{"Plank", false}}) {
    SCOPED_TRACE(c.tag);
    auto settings = Definition("machete");
    settings->MeleeSettings.isMeleeWeapon = true;
    settings->AudioClips.concreteImpact.push_back(impactClip.get());
    Equip(settings);
    GameObject* wall = GameObject::Create("Wall");
    wall->SetTag(c.tag);
    // The wall is 0.2 thick, so its near face is at 1.1, within reach of the swing.
    wall->transform()->SetPosition(Vector3(0.f, 0.f, 1.2f));
    wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(4.f, 4.f, 0.2f));
    HoldFire(true);
    Frame();
    HoldFire(false);
    // 0.1875 s, past the moment at which the blow lands.
    Frames(3);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(components->mainAudioSource->oneShotCount() > 0, c.sounds);
    engine::DestroyImmediate(player);
    engine::DestroyImmediate(wall);
  }
}

TEST_F(FirstPersonWeaponFireTest, AHandGrenadeIsThrownAfterItsDelayAndArmedWithThePlayersSide) {
  auto settings = Definition("frag");
  settings->ShootSettings.grenade = true;
  settings->ShopSettings.MaxAmmoInMag = 1;
  // Three grenades in all. With one thrown and the next taken in hand, one is left in the pack.
  settings->ShopSettings.maxUnit = 3;
  settings->ShopSettings.Damage = 150;
  settings->ShopSettings.DamageArmorK = 0.5f;
  GameObject* grenadeTemplate = EffectTemplate("Frag");
  grenadeTemplate->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
  grenadeTemplate->AddComponent<engine::Rigidbody>();
  auto* fuse = grenadeTemplate->AddComponent<Grenade>();
  // Long enough that the grenade still exists when its position is read, about 0.4 s after fire
  // was pressed.
  fuse->fuseSeconds = 3.f;
  settings->ShootSettings.projectile = grenadeTemplate;
  Equip(settings);
  ASSERT_TRUE(weapon->isGrenadeReloading());  // the first throw waits for "Idle"

  HoldFire(true);
  Frame();
  HoldFire(false);
  EXPECT_EQ(weapon->AtackIndex(), 1);
  EXPECT_EQ(State(), "Throw");
  // The grenade leaves the magazine as the throw starts, before any object exists in the scene.
  EXPECT_EQ(weapon->AmmoInMag(), 0);
  // The search does not return the template, so null means that no clone has been made yet.
  EXPECT_EQ(engine::FindObjectOfType<Grenade>(), nullptr);  // 0.15 s before it leaves the hand
  // 0.1875 s, just past the 0.15 s delay.
  Frames(3);
  Grenade* thrown = engine::FindObjectOfType<Grenade>();
  ASSERT_NE(thrown, nullptr);
  EXPECT_TRUE(thrown->launched());
  EXPECT_FLOAT_EQ(thrown->damage, 150.f);  // the blast carries the weapon's damage
  EXPECT_FLOAT_EQ(thrown->damageArmorK, 0.5f);
  EXPECT_EQ(weapon->AmmoInMag(), 1);  // the next one from the reserve
  EXPECT_EQ(weapon->AmmoInPack(), 1);

  // Holding fire during the throw throws nothing more until the animator is back in "Idle".
  HoldFire(true);
  Frames(2);
  EXPECT_EQ(weapon->AtackIndex(), 1);
  EXPECT_GT(thrown->transform()->position().z, 1.f);  // flying forward
  // Fire is still held, so the second throw comes by itself once the animator allows it.
  ASSERT_TRUE(StepUntil([&] { return weapon->AtackIndex() == 2; }, 6, kFrame));
  HoldFire(false);
}

TEST_F(FirstPersonWeaponFireTest, DeveloperKeysWorkOnlyWithTheDeveloperSwitch) {
  Equip(Definition("pistol"));
  std::vector<unittest::TestUnit*> units;
  for (int i = 0; i < 3; ++i) {
    // Beside and behind the player, out of the line of fire, so a request can come only from the
    // keys.
    Enemy enemy = MakeEnemy(Vector3(10.f + 3.f * static_cast<float>(i), 0.f, -5.f));
    auto* unit = enemy.body->GetComponent<unittest::TestUnit>();
    unit->active = true;
    units.push_back(unit);
  }
  units[2]->active = false;  // a dead one is left alone
  // The three keys go down together and stay down, so the test shows their joint effect and not
  // which key does what. The first frame, with the switch off, must change nothing.
  PressKey(engine::KeyCode::F12, true);
  PressKey(engine::KeyCode::F1, true);
  PressKey(engine::KeyCode::F11, true);
  Frame();
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(Performance::PlayerDamageX10);

  Performance::DeveloperGUI = true;
  Frame();
  // Three units but two requests, as the inactive one is passed over.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FLOAT_EQ(requests[0].DamageValue, 10000000.f);
  EXPECT_TRUE(Performance::PlayerDamageX10);
  EXPECT_EQ(weapon->CurrentDamage(), 100);
  Frame();  // every frame while held
  // Two units in each of two frames make four.
  EXPECT_EQ(requests.size(), 4u);
}

}  // namespace
}  // namespace weapontest
