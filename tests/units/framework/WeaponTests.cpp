/*
 * Arms units with each kind of weapon, plays a use through and checks who is hurt, by how much and
 * which events are raised. A typical test makes a unit, arms it from a JSON entry, places bodies,
 * steps the scene, starts watching the events and calls Use; it then raises the attack's Get, Hit
 * and End moments by hand on the animation controller. Hits arrive through the receivers'
 * OnDamageRequest and gather in the rig's `hits` by body name. The last parts leave that rig: one
 * assembles a unit on a server and a client, the others load documents holding usable and unusable
 * values.
 */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "tests/units/framework/WeaponRig.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/Projectiles.h"
#include "units/framework/Weapons.h"

namespace {

using namespace weapontest;
using UniUnit::Empty;
using UniUnit::Gun;
using UniUnit::Hand;
using UniUnit::ShockWave;
using UniUnit::Thing;
using UniUnit::ThrowingObject;
using UniUnit::Touch;

// The gun tests' expected numbers come from here: damage 7, a push of length 2, and a ray 5 m
// longer than the maximum distance of 10.
Json GunEntry() {
  return Json{{"name", "Rifle"}, {"min_attack_dist", 0}, {"max_attack_dist", 10}, {"damage", 7},
              {"fire_rate", 2},  {"fire_queue", 3},      {"spread", 0.5},         {"force", 2}};
}

// Here damage_radius is the reach of the blow. The tests place their bodies around that 2 m and
// expect damage 5 with a push of length 2.
Json MeleeEntry() {
  return Json{{"name", "Claws"}, {"min_attack_dist", 0}, {"max_attack_dist", 2}, {"damage", 5},
              {"fire_rate", 1},  {"fire_queue", 1},      {"force", 2},           {"damage_radius", 2}};
}

// The explosion is looked up by this name in the unit's list when the weapon is armed. The radius
// of 2 is the base that the radius multiplier scales.
Json WaveEntry(const std::string& explosion = "Blast", bool bothHands = false) {
  return Json{{"name", "Stomp"},
              {"min_attack_dist", 0},
              {"max_attack_dist", 4},
              {"damage", 9},
              {"fire_queue", 2},
              {"force", 1},
              {"damage_radius", 2},
              {"explosion_name", explosion},
              {"both_hands_hit", bothHands}};
}

// ---- the gun

// The rifle is held at (0.4, 1.2, 0) and shoots along +x; its ray is 15 m long.
struct GunCase {
  const char* name;
  // Centre of a box 0.6 m wide, so the face the ray meets lies 0.3 m nearer.
  float targetX;
  Side targetSide;
  bool wall;     // a wall at x 5
  bool ownPart;  // a part of the shooter's own body at x 3
  bool hurt;
};
// GoogleTest finds this by the argument's type and prints the case's name in failure messages in
// place of its raw bytes. The PrintTo functions of the other case types serve the same end.
void PrintTo(const GunCase& c, std::ostream* out) { *out << c.name; }

class GunTest : public WeaponTest {};
class GunShot : public GunTest, public ::testing::WithParamInterface<GunCase> {};

TEST_P(GunShot, HurtsTheFirstBodyOnItsRayOnly) {
  const GunCase& c = GetParam();
  UniUnit::Unit* shooter = MakeUnit("Shooter");
  Gun* gun = Arm<Gun>(shooter, GunEntry());
  Body("Target", {c.targetX, 1.2f, 0.f}, c.targetSide);
  if (c.wall) Wall({5.f, 1.2f, 0.f});
  // A child of the shooter with a collider but no receiver of its own. It stops the ray like any
  // obstacle, and the shooter's receiver on the root is not asked to take the hit.
  if (c.ownPart) {
    GameObject* arm = GameObject::Create("Arm", shooter->transform());
    arm->transform()->SetPosition({3.f, 1.2f, 0.f});
    arm->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.5f));
  }
  Step();
  Events& events = Watch(*gun);

  gun->Use();

  // Both events belong to the shot, not to its success: they are expected in the cases that hurt
  // nobody too.
  EXPECT_EQ(events.use, 1);
  EXPECT_EQ(events.recoil, 1);
  EXPECT_EQ(HitCount("Shooter"), 0);
  // Must stop the test on failure, since the first recorded hit is read below and would not exist.
  ASSERT_EQ(HitCount("Target"), c.hurt ? 1 : 0);
  if (!c.hurt) return;
  const DamageImpact& hit = hits["Target"][0];
  EXPECT_FLOAT_EQ(hit.DamageValue, 7.f);
  ExpectVectorNear(hit.DamageForce, {2.f, 0.f, 0.f});  // along the barrel, times the force
  // The ray does strike at some point, yet the impact carries no place for it: the position stays
  // zero.
  ExpectVectorNear(hit.HitPointPosition, Vector3(0.f));
  EXPECT_FALSE(hit.DamageExplosion);
  EXPECT_FLOAT_EQ(hit.DamageArmorK, 1.f);
  EXPECT_FALSE(hit.Headshot);
  EXPECT_TRUE(hit.AttackerID.empty());
}

// The ray starts at x 0.4 and ends at 15.4. A target centred at 15.6 has its near face at 15.3 and
// is hit; at 15.9 the face is at 15.6 and the ray falls short. The wall's face at 4.9 and the own
// part's at 2.75 both lie before the target's at 7.7. The last case is hurt because a gun, unlike
// the blows further down, does not spare its own side.
INSTANTIATE_TEST_SUITE_P(Cases, GunShot,
                         ::testing::Values(GunCase{"FiveMetresPastItsMaxDistance", 15.6f, Side::Peoples, false, false,
                                                   true},
                                           GunCase{"NotBeyondThat", 15.9f, Side::Peoples, false, false, false},
                                           GunCase{"BehindAWall", 8.f, Side::Peoples, true, false, false},
                                           GunCase{"BehindItsOwnBody", 8.f, Side::Peoples, false, true, false},
                                           GunCase{"OfItsOwnSide", 8.f, Side::Zombies, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GunTest, ReadsItsKeysIntoTheConfiguration) {
  Gun* gun = Arm<Gun>(MakeUnit("Shooter"), GunEntry());
  const UniUnit::WeaponConfig& c = gun->weaponConfig;
  EXPECT_FLOAT_EQ(c.maxDistance, 10.f);
  EXPECT_EQ(c.fireRate, 2);
  EXPECT_EQ(c.fireQueue, 3);
  EXPECT_FLOAT_EQ(c.spread, 0.5f);
  EXPECT_FLOAT_EQ(c.damage, 7.f);
  EXPECT_FLOAT_EQ(c.force, 2.f);
  EXPECT_FLOAT_EQ(c.damageRadius, 0.f);  // a gun does not read it
}

TEST_F(GunTest, AMissingKeyIsNamedAndTheRestKeepTheirDefaults) {
  // One key is absent and another holds a text where a number belongs. Both fields stay at 1,
  // while max_attack_dist is still read as 10, so a bad key does not end the reading of the entry.
  Json entry = GunEntry();
  entry.erase("fire_rate");
  entry["damage"] = "lots";
  Gun* gun = Arm<Gun>(MakeUnit("Shooter"), entry);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Unit \"Shooter\" equipment \"Rifle\": key \"damage\""), 1);
  EXPECT_FLOAT_EQ(gun->weaponConfig.maxDistance, 10.f);
  EXPECT_FLOAT_EQ(gun->weaponConfig.damage, 1.f);
  EXPECT_EQ(gun->weaponConfig.fireRate, 1);
}

TEST_F(GunTest, TheMuzzleFlashSitsAtItsPlacementAndRestartsOnEveryShot) {
  GameObject* flashTemplate = Template("Flash");
  auto* flash = flashTemplate->AddComponent<UniUnit::MuzzleFX>();
  GameObject* particles = GameObject::Create("Particles", flashTemplate->transform());
  flash->particleChild = particles;
  UniUnit::Unit* shooter = MakeUnit("Shooter");
  // These lines run before Init, which is when the weapon looks for its muzzle placement and puts
  // an instance of the flash there. Set afterwards, the template and the marker would come too
  // late for the checks below.
  Gun* gun = Arm<Gun>(shooter, GunEntry(), "RIGHT_HAND", [&](Gun& g) {
    g.muzzleFXTemplate = flashTemplate;
    GameObject* muzzle = GameObject::Create("Muzzle", g.transform());
    muzzle->transform()->SetLocalPosition({0.5f, 0.f, 0.f});
    muzzle->AddComponent<UniUnit::MuzzlePlacement>();
  });
  ASSERT_NE(gun->muzzleFX(), nullptr);
  EXPECT_TRUE(gun->isMuzzlePlaced());
  engine::Transform* placed = gun->muzzleFX()->transform();
  EXPECT_EQ(placed->parent()->gameObject()->name(), "Muzzle");
  ExpectVectorNear(placed->localPosition(), Vector3(0.f));
  GameObject* live = gun->muzzleFX()->particleChild.get();
  ASSERT_NE(live, nullptr);
  EXPECT_NE(live, particles);  // the instance's own child
  EXPECT_FALSE(live->activeSelf());

  // A shot switches the particles off and the next step switches them on again, which is what
  // restarts them. The second round matters most: there they are already on when the gun is used.
  for (int shot = 0; shot < 2; ++shot) {
    gun->Use();
    EXPECT_FALSE(live->activeSelf()) << shot;
    Step();
    EXPECT_TRUE(live->activeSelf()) << shot;
  }
}

TEST_F(GunTest, WithoutAFlashTemplateItSaysSoAndStillShoots) {
  UniUnit::Unit* shooter = MakeUnit("Shooter");
  Gun* gun = Arm<Gun>(shooter, GunEntry());
  Body("Target", {8.f, 1.2f, 0.f});
  Step();
  // Reported as a plain log line, not as an error: a gun without a flash is allowed.
  EXPECT_TRUE(logs().Has(engine::LogType::Log, "muzzle flash template is missing"));
  gun->Use();
  EXPECT_EQ(HitCount("Target"), 1);
}

// ---- the emitter

TEST_F(GunTest, WithoutAMarkerTheEmitterIsMadeAndMovedAndAMarkerIsUsedAsItStands) {
  UniUnit::Unit* shooter = MakeUnit("Shooter");
  // The first round leaves the weapon to make its own emitter; the second gives it a marker turned
  // and placed by hand, which has to be used untouched.
  for (bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "made");
    Gun* gun = Arm<Gun>(shooter, GunEntry(), "RIGHT_HAND", [&](Gun& g) {
      g.transform()->SetLocalEulerAngles({0.f, 90.f, 0.f});  // the barrel along -z
      if (!marked) return;
      GameObject* barrel = GameObject::Create("Barrel", g.transform());
      barrel->transform()->SetLocalPosition({0.f, 0.1f, 0.5f});
      barrel->AddComponent<UniUnit::BulletEmitter>();
    });
    engine::Transform* emitter = gun->emitter();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->parent(), gun->transform());
    EXPECT_EQ(emitter->gameObject()->name(), marked ? "Barrel" : "Emitter(auto-created)");
    // Kept by value before SetEmitterPos is called, so that the marker's place can be compared
    // with where it stood.
    const Vector3 placed = emitter->position();
    ExpectVectorNear(placed, gun->transform()->TransformPoint(marked ? Vector3(0.f, 0.1f, 0.5f) : Vector3(0.f)));
    if (!marked) {
      ExpectVectorNear(emitter->right(), gun->transform()->right());
      // A made emitter shares the weapon's right axis, but its forward axis points down the
      // weapon. Melee and touch weapons push along that forward axis, which is why their tests
      // expect a force along -y.
      ExpectVectorNear(emitter->forward(), -gun->transform()->up());
    }
    // Only an emitter the weapon made itself follows this call. A marker stays where it was
    // placed, and in both rounds the emitter remains the same object.
    gun->SetEmitterPos({5.f, 5.f, 5.f});
    ExpectVectorNear(emitter->position(), marked ? placed : Vector3(5.f));
    EXPECT_EQ(gun->emitter(), emitter);
    engine::DestroyImmediate(gun->gameObject());
  }
}

// ---- melee blows

// The claws reach 2 m around the unit's scripts root. Around it stand an enemy with two colliders,
// an ally and an enemy out of reach.
struct MeleeCase {
  const char* name;
  // The weapon's kind is a template argument of Arm, so each case brings a function that arms its
  // own kind and returns it as the base type.
  std::function<UniUnit::Weapon*(WeaponTest&, UniUnit::Unit*)> arm;
  bool waitsForTheHitMoment;
  int usesAtOnce;    // onUse raised by Use itself
  int usesAtTheHit;  // more raised at the hit moment
  int hitsAtTheHit;  // onHit raised at the hit moment
};
void PrintTo(const MeleeCase& c, std::ostream* out) { *out << c.name; }

class MeleeTest : public WeaponTest {};
class MeleeBlow : public MeleeTest, public ::testing::WithParamInterface<MeleeCase> {};

TEST_P(MeleeBlow, HurtsEachEnemyInReachOnceAndSparesItsOwnSide) {
  const MeleeCase& c = GetParam();
  UniUnit::Unit* unit = MakeUnit("Brute");
  UniUnit::Weapon* weapon = c.arm(*this, unit);
  GameObject* enemy = Body("Enemy", {0.f, 1.f, 1.f});
  // Both colliders lie within the 2 m but share one receiver. Counting by collider would hurt the
  // enemy twice; the blow has to count by receiver.
  ExtraCollider(enemy, {0.3f, 0.f, 0.f});
  Body("Ally", {0.f, 1.f, -1.f}, Side::Zombies);
  Body("Far", {0.f, 1.f, 5.f});
  Step();
  Events& events = Watch(*weapon);

  weapon->Use();
  EXPECT_EQ(events.use, c.usesAtOnce);
  // Tells the two ways of striking apart: a weapon that waits has hurt nobody yet, while one that
  // does not has already struck inside Use.
  EXPECT_EQ(HitCount("Enemy"), c.waitsForTheHitMoment ? 0 : 1);
  if (c.waitsForTheHitMoment) Animation(*unit).Hit();
  // The handler went with its moment: a later one strikes nothing more.
  Animation(*unit).Hit();

  // Totals over the whole use: 0 + 1 for Hand, 1 + 0 for Thing and 2 + 0 for Empty. As they are
  // read after the surplus hit moment, a handler left behind would show up here as well.
  EXPECT_EQ(events.use, c.usesAtOnce + c.usesAtTheHit);
  EXPECT_EQ(events.hit, c.hitsAtTheHit);
  ASSERT_EQ(HitCount("Enemy"), 1);
  EXPECT_EQ(HitCount("Ally"), 0);
  EXPECT_EQ(HitCount("Far"), 0);
  EXPECT_EQ(HitCount("Brute"), 0);
  const DamageImpact& hit = hits["Enemy"][0];
  EXPECT_FLOAT_EQ(hit.DamageValue, 5.f);
  // The emitter made for a weapon without one points its forward axis down the weapon.
  ExpectVectorNear(hit.DamageForce, {0.f, -2.f, 0.f});
  EXPECT_FALSE(hit.DamageExplosion);
  EXPECT_FLOAT_EQ(hit.DamageArmorK, 1.f);
}

// The three kinds deal the same damage but differ in their events. Hand raises onUse only as the
// blow lands and never onHit. Thing raises onUse at once and onHit when it lands. Empty waits for
// no moment: it strikes within Use and raises onUse twice.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MeleeBlow,
    ::testing::Values(MeleeCase{"Hand", [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<Hand>(u, MeleeEntry()); },
                                true, 0, 1, 0},
                      MeleeCase{"Thing", [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<Thing>(u, MeleeEntry()); },
                                true, 1, 0, 1},
                      MeleeCase{"Empty", [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<Empty>(u, MeleeEntry()); },
                                false, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeleeTest, AThingThatHurtNobodyRaisesNoHit) {
  UniUnit::Unit* unit = MakeUnit("Brute");
  Thing* thing = Arm<Thing>(unit, MeleeEntry());
  // At 5 m the body is well outside the reach of 2, so the hit moment finds nobody. onUse was
  // raised by Use already, whereas onHit depends on somebody being hurt.
  Body("Far", {0.f, 1.f, 5.f});
  Step();
  Events& events = Watch(*thing);
  thing->Use();
  Animation(*unit).Hit();
  EXPECT_EQ(events.use, 1);
  EXPECT_EQ(events.hit, 0);
  EXPECT_EQ(TotalHits(), 0);
}

// ---- contact

struct TouchCase {
  const char* name;
  Side side;
  bool alive;
  bool inUse;
  float push;  // length of the push; 0 for no hit
};
void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

class TouchTest : public WeaponTest {
 public:
  Touch* ArmTouch(UniUnit::Unit* unit) {
    // The entry names no distances or rates, as this kind does without them. The trigger is added
    // ahead of Init, so the weapon has its collider by the time it is set up.
    return Arm<Touch>(unit, Json{{"name", "Spikes"}, {"damage", 3}, {"force", 2}}, "RIGHT_HAND", [](Touch& t) {
      auto* trigger = t.gameObject()->AddComponent<engine::SphereCollider>();
      trigger->SetIsTrigger(true);
      trigger->SetRadius(0.5f);
    });
  }
};

class TouchContact : public TouchTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchContact, HurtsEveryEnemyEnteringWhileInUse) {
  const TouchCase& c = GetParam();
  UniUnit::Unit* unit = MakeUnit("Hedgehog");
  Touch* touch = ArmTouch(unit);
  // Three metres away, far outside the trigger's 0.5 m. That does not matter here, because the
  // test calls OnTriggerEnter itself and no physics step is involved.
  GameObject* body = Body("Body", {0.f, 1.f, 3.f}, c.side, 0.6f, c.alive);
  Events& events = Watch(*touch);
  if (c.inUse) touch->Use();

  touch->OnTriggerEnter(*body->GetComponent<engine::Collider>());
  touch->OnTriggerEnter(*body->GetComponent<engine::Collider>());  // no memory: it hurts again

  // The push doubles as the flag for a hit: 0 means none, and anything else means one hit for each
  // of the two entries.
  const int expected = c.push > 0.f ? 2 : 0;
  ASSERT_EQ(HitCount("Body"), expected);
  EXPECT_EQ(events.hit, expected);
  if (expected == 0) return;
  EXPECT_FLOAT_EQ(hits["Body"][0].DamageValue, 3.f);
  ExpectVectorNear(hits["Body"][0].DamageForce, {0.f, -c.push, 0.f});
}

// With a force of 2 a living body is pushed by 2 * 5 = 10 and a dead one by 2 * 1 = 2. "Once" in
// the second name speaks of the force, not of the hits: the dead body is hurt on both entries as
// well. An own-side body and a weapon not in use give no hit at all.
INSTANTIATE_TEST_SUITE_P(Cases, TouchContact,
                         ::testing::Values(TouchCase{"AliveIsPushedFiveTimesTheForce", Side::Peoples, true, true, 10.f},
                                           TouchCase{"DeadOnlyOnce", Side::Peoples, false, true, 2.f},
                                           TouchCase{"OwnSideSpared", Side::Zombies, true, true, 0.f},
                                           TouchCase{"NotInUse", Side::Peoples, true, false, 0.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchTest, UseTurnsItsTriggerOnAndABodyWalkingInIsHurt) {
  UniUnit::Unit* unit = MakeUnit("Hedgehog");
  Touch* touch = ArmTouch(unit);
  auto* trigger = touch->GetComponent<engine::Collider>();
  GameObject* body = Body("Walker", {5.f, 1.2f, 0.f});
  // Kinematic, so the walker stays where the test puts it and does not fall while frames pass.
  body->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  Events& events = Watch(*touch);

  // Starts from the off state, so that the trigger being on afterwards is the work of Use.
  touch->UnUse();
  EXPECT_FALSE(trigger->enabled());
  EXPECT_EQ(events.stopUse, 1);
  touch->Use();
  EXPECT_TRUE(trigger->enabled());
  EXPECT_EQ(events.use, 1);
  // A few frames with the walker still outside, so that the move below counts as an entry.
  StepFrames(3);
  // The trigger is centred at x 0.4 with radius 0.5 and ends at 0.9. The walker's near face is now
  // at 0.5, well inside. The five frames that follow yield a single hit, since only the entry
  // hurts and staying inside does not.
  body->transform()->SetPosition({0.8f, 1.2f, 0.f});
  StepFrames(5);
  EXPECT_EQ(HitCount("Walker"), 1);
}

// ---- shock wave

class ShockWaveTest : public WeaponTest {
 protected:
  // Fills the unit's explosion list before a test arms anything, because a wave whose explosion is
  // missing at that point is reported and never strikes.
  ShockWaveTest() {
    GameObject* blast = Template("Blast");
    explosion = blast->AddComponent<UniUnit::Explosion>();
    explosion->explosionName = "Blast";
    explosion->explosionParticleTemplate = Template("BlastFX");
    explosionList.explosions.emplace_back(blast);
  }
  UniUnit::Explosion* explosion = nullptr;
};

struct WaveCase {
  const char* name;
  int radiusMultiplier;
  bool farIsHurt;
  // Expected scale of the particle effect, equal to the blast's radius in metres.
  float effectScale;
};
void PrintTo(const WaveCase& c, std::ostream* out) { *out << c.name; }

class ShockWaveWave : public ShockWaveTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(ShockWaveWave, SetsOffAnExplosionAtTheFeetAtTheHitMoment) {
  const WaveCase& c = GetParam();
  UniUnit::Unit* unit = MakeUnit("Giant");
  ShockWave* wave = Arm<ShockWave>(unit, WaveEntry());
  wave->SetRadiusMultiplier(c.radiusMultiplier);
  // The blast is centred at (0.4, 0, 0), under the right hand. The near box begins 1.2 m ahead of
  // it, inside either radius. The far one begins 3.2 m ahead, outside a radius of 2 but inside 4.
  // The ally is in reach both times and is spared for its side.
  Body("Near", {0.4f, 0.3f, 1.5f});
  Body("Far", {0.4f, 0.3f, 3.5f});
  Body("Ally", {-1.f, 0.3f, 0.f}, Side::Zombies);
  Step();
  Events& events = Watch(*wave);
  int completed = 0;
  wave->onComplete += [&] { ++completed; };

  wave->Use();
  // Use only prepares the wave. Nobody is hurt until the hit moment sets off the explosion.
  EXPECT_EQ(TotalHits(), 0);
  Animation(*unit).Hit();

  ASSERT_EQ(HitCount("Near"), 1);
  EXPECT_EQ(HitCount("Far"), c.farIsHurt ? 1 : 0);
  EXPECT_EQ(HitCount("Ally"), 0);
  EXPECT_EQ(HitCount("Giant"), 0);
  const DamageImpact& hit = hits["Near"][0];
  EXPECT_FLOAT_EQ(hit.DamageValue, 9.f);
  EXPECT_TRUE(hit.DamageExplosion);
  // An explosion counts double against armour here, where the gun and the blows carry 1.
  EXPECT_FLOAT_EQ(hit.DamageArmorK, 2.f);
  // Set off below the emitter, at the height of the unit's root.
  ExpectVectorNear(hit.DamageForce, Vector3(0.4f, 0.3f, 1.5f) - Vector3(0.4f, 0.f, 0.f));
  // The effect is reachable only through the scene, as the instance made from the template
  // "BlastFX". Its name with the "(Clone)" suffix tells it from the template.
  auto effects = engine::FindObjectsOfType<engine::Transform>();
  bool scaled = false;
  for (engine::Transform* t : effects) {
    if (t->gameObject()->name() == "BlastFX(Clone)") scaled = t->localScale().x == c.effectScale;
  }
  EXPECT_TRUE(scaled);

  Animation(*unit).End();
  // The animation's end does not complete the wave by itself: onComplete comes some frames later,
  // and a skill waiting for it must not count on hearing it at once.
  EXPECT_EQ(completed, 0);
  StepUntil([&] { return completed > 0; }, 200);
  EXPECT_EQ(completed, 1);
  // Twenty more steps of 0.1 s leave time for a second completion, which must not come, and for
  // the explosion to remove itself from the scene.
  StepFrames(20, 0.1f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(events.use, 0);  // a shock wave raises no weapon event
  EXPECT_TRUE(engine::FindObjectsOfType<UniUnit::Explosion>().empty());
}

TEST_F(ShockWaveTest, BothHandsSetItOffBelowTheMidpointOfTheHands) {
  UniUnit::Unit* unit = MakeUnit("Giant");
  ShockWave* wave = Arm<ShockWave>(unit, WaveEntry("Blast", true));
  // Straight ahead of the midpoint. A blast under the right hand alone would give this body a push
  // with x -0.4, so the expected x of 0 proves the midpoint was used.
  Body("Ahead", {0.f, 0.3f, 1.5f});
  Step();
  wave->Use();
  Animation(*unit).Hit();
  ASSERT_EQ(HitCount("Ahead"), 1);
  // The hands are at x -0.4 and 0.4: the blast is at x 0 on the ground.
  ExpectVectorNear(hits["Ahead"][0].DamageForce, {0.f, 0.3f, 1.5f});
}

// The multiplier scales the base radius of 2: times 1 it stays 2 and misses the far body, times 2
// it is 4 and catches it. The effect grows by the same factor.
INSTANTIATE_TEST_SUITE_P(Waves, ShockWaveWave,
                         ::testing::Values(WaveCase{"First", 1, false, 2.f}, WaveCase{"Second", 2, true, 4.f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- throwing object

class ThrowTest : public WeaponTest {
 protected:
  // The projectile has to be in the unit's bullet list before a thrower is armed, since a name the
  // list lacks is reported then and the weapon throws nothing.
  ThrowTest() { AddRock(); }
  // Gives null while the thrower has taken nothing yet, so callers check the result before they
  // use it.
  static UniUnit::Bullet* Projectile(ThrowingObject& thrower) {
    GameObject* thrown = thrower.bulletObj();
    return thrown != nullptr ? thrown->GetComponent<UniUnit::Bullet>() : nullptr;
  }
};

// A unit whose animator runs no controller never reaches an attack's moments: its weapons strike,
// set off and throw at once, and the skills waiting for a wave or a throw hear that it is over.
TEST_F(ThrowTest, WithoutAnAnimationEveryMomentComesAtOnce) {
  GameObject* blast = Template("Blast");
  blast->AddComponent<UniUnit::Explosion>()->explosionName = "Blast";
  explosionList.explosions.emplace_back(blast);
  UniUnit::Unit* unit = MakeUnit("Still");
  // From here on no moment is raised by the test either: whatever happens below follows from the
  // Use calls alone.
  Animation(*unit).mainAnimator = nullptr;
  Hand* hand = Arm<Hand>(unit, MeleeEntry());
  Thing* thing = Arm<Thing>(unit, MeleeEntry());
  ShockWave* wave = Arm<ShockWave>(unit, WaveEntry());
  ThrowingObject* thrower = Arm<ThrowingObject>(unit, ThrowEntry());
  // In reach of the claws and inside the wave's radius, so hand, thing and wave each add one hit
  // and the count climbs 1, 2, 3.
  Body("Near", {0.4f, 0.3f, 1.2f});
  Body("Target", {0.f, 1.f, 10.f}, Side::Peoples, 1.2f);
  thrower->SetTargetPos({0.f, 0.f, 10.f});
  Step();
  int completed = 0;
  wave->onComplete += [&] { ++completed; };
  thrower->onComplete += [&] { ++completed; };

  hand->Use();
  EXPECT_EQ(HitCount("Near"), 1);
  thing->Use();
  EXPECT_EQ(HitCount("Near"), 2);
  wave->Use();
  EXPECT_EQ(HitCount("Near"), 3);
  thrower->Use();
  ASSERT_NE(thrower->bulletObj(), nullptr);
  EXPECT_TRUE(Projectile(*thrower)->ready());
  // Two completions are awaited, the wave's and the thrower's, along with the projectile's arrival
  // about ten metres away.
  ASSERT_TRUE(StepUntil([&] { return completed == 2 && HitCount("Target") > 0; }, 120));
}

TEST_F(ThrowTest, TakesTheProjectileAtGetAndLaunchesItAMetreAboveTheTarget) {
  UniUnit::Unit* unit = MakeUnit("Thrower");
  ThrowingObject* thrower = Arm<ThrowingObject>(unit, ThrowEntry());
  // Wide enough that the nudge the projectile gets leaving the thrower's body does not matter.
  Body("Target", {0.f, 1.f, 10.f}, Side::Peoples, 1.2f);
  thrower->SetTargetPos({0.f, 0.f, 10.f});
  Step();
  Events& events = Watch(*thrower);
  int completed = 0;
  thrower->onComplete += [&] { ++completed; };

  thrower->Use();
  // Use takes nothing yet: the projectile appears at the get moment, when the hand would close
  // around it.
  EXPECT_EQ(thrower->bulletObj(), nullptr);
  Animation(*unit).Get();
  UniUnit::Bullet* bullet = Projectile(*thrower);
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(events.get, 1);
  EXPECT_EQ(bullet->transform()->parent(), thrower->emitter());
  auto* body = bullet->GetComponent<engine::Rigidbody>();
  // While held it hangs on the emitter as a kinematic body, so that it follows the hand and
  // physics does not move it. It is not ready either, until the throw lets it go.
  EXPECT_TRUE(body->isKinematic());
  EXPECT_FALSE(bullet->ready());

  Animation(*unit).Hit();
  // Use itself raises none of these. One comes with the release in any case, as the test of an
  // empty release shows, and a throw that has its projectile brings one more.
  EXPECT_EQ(events.use, 2);
  EXPECT_EQ(events.hit, 1);
  EXPECT_EQ(bullet->transform()->parent(), nullptr);
  EXPECT_FALSE(body->isKinematic());
  // Without gravity the path is a straight line, so the launch can aim directly at its point and
  // needs no arc.
  EXPECT_FALSE(body->useGravity());
  EXPECT_TRUE(bullet->ready());
  const Vector3 from = thrower->emitter()->position();
  // The aim is the target's position raised by one metre: (0, 1, 10). From the hand at (0.4, 1.2,
  // 0) the way is (-0.4, -0.2, 10), about 10.01 m long, which at speed 20 gives roughly (-0.8,
  // -0.4, 19.98).
  ExpectVectorNear(body->velocity(), engine::math::Normalized(Vector3(0.f, 1.f, 10.f) - from) * 20.f, 1e-3f);

  // It flies straight at the aim point and goes off on the target.
  ASSERT_TRUE(StepUntil([&] { return HitCount("Target") > 0; }, 120));
  EXPECT_EQ(HitCount("Target"), 1);
  EXPECT_FLOAT_EQ(hits["Target"][0].DamageValue, 4.f);
  StepUntil([&] { return completed > 0; }, 120);
  EXPECT_EQ(completed, 1);
}

TEST_F(ThrowTest, BothHandsThrowFromBetweenThemAndFromTheWeaponWithoutALeftHand) {
  // With both hands the midpoint of x -0.4 and 0.4 is 0. Where the unit has no left hand the throw
  // falls back to the weapon's own place at x 0.4 and still works.
  for (bool leftHand : {true, false}) {
    UniUnit::Unit* unit = MakeUnit(leftHand ? "TwoHands" : "OneHand", Side::Zombies, Vector3(0.f), leftHand);
    ThrowingObject* thrower = Arm<ThrowingObject>(unit, ThrowEntry("Rock", true));
    thrower->Use();
    Animation(*unit).Get();
    UniUnit::Bullet* bullet = Projectile(*thrower);
    ASSERT_NE(bullet, nullptr);
    ExpectVectorNear(bullet->transform()->position(), leftHand ? Vector3(0.f, 1.2f, 0.f) : Vector3(0.4f, 1.2f, 0.f));
  }
}

TEST_F(ThrowTest, AReleaseWithoutAProjectileOnlyRaisesUseAndWaitsForTheNextMoment) {
  UniUnit::Unit* unit = MakeUnit("Thrower");
  ThrowingObject* thrower = Arm<ThrowingObject>(unit, ThrowEntry());
  Events& events = Watch(*thrower);
  thrower->Use();
  Animation(*unit).Hit();  // released before anything was taken
  // An empty release raises onUse once and no onHit. The weapon keeps waiting, so the get and hit
  // that follow without another Use still make a full throw, adding two uses and one hit.
  EXPECT_EQ(events.use, 1);
  EXPECT_EQ(events.hit, 0);
  Animation(*unit).Get();
  Animation(*unit).Hit();
  EXPECT_EQ(events.use, 3);
  EXPECT_EQ(events.hit, 1);

  // A second throw whose get moment never comes leaves the first projectile to its flight.
  auto* body = thrower->bulletObj()->GetComponent<engine::Rigidbody>();
  const Vector3 flight = body->velocity();
  // Aims the other way, so that a wrong second launch of the first projectile would change its
  // velocity visibly. No step is taken in between, hence the flight can be compared directly.
  thrower->SetTargetPos({-10.f, 0.f, 0.f});
  thrower->Use();
  Animation(*unit).Hit();
  EXPECT_EQ(events.use, 4);
  EXPECT_EQ(events.hit, 1);
  ExpectVectorNear(body->velocity(), flight);
}

// ---- templates the unit's lists lack

TEST_F(ThrowTest, ATemplateTheListLacksIsNamedAndTheWeaponOnlyEndsItsUse) {
  GameObject* blast = Template("Blast");
  blast->AddComponent<UniUnit::Explosion>();
  explosionList.explosions.emplace_back(blast);
  UniUnit::Unit* unit = MakeUnit("Juggler");
  ThrowingObject* thrower = Arm<ThrowingObject>(unit, ThrowEntry("Boulder"));
  ShockWave* wave = Arm<ShockWave>(unit, WaveEntry("Quake"), "LEFT_HAND");
  // The missing templates are reported when the weapons are armed, before any use, with unit,
  // equipment and template all named.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Unit \"Juggler\" equipment \"Throw\": projectile \"Boulder\""), 1);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Unit \"Juggler\" equipment \"Stomp\": explosion \"Quake\""), 1);
  Body("Near", {0.f, 1.f, 1.f});
  Step();
  Events& throws = Watch(*thrower);
  Events& waves = Watch(*wave);
  int completed = 0;
  thrower->onComplete += [&] { ++completed; };
  wave->onComplete += [&] { ++completed; };

  thrower->Use();
  wave->Use();
  Animation(*unit).Get();
  Animation(*unit).Hit();
  Animation(*unit).End();

  EXPECT_EQ(thrower->bulletObj(), nullptr);
  // The whole use goes by without one event or hit; only onComplete is left to come.
  EXPECT_EQ(throws.use + throws.get + throws.hit + waves.use + waves.hit, 0);
  EXPECT_EQ(TotalHits(), 0);
  // Their skills still hear that the attack is over, so the unit goes on.
  StepUntil([&] { return completed == 2; }, 120);
  EXPECT_EQ(completed, 2);
}

// ---- entries that lie about their keys

struct KeyFaultCase {
  const char* name;
  std::function<UniUnit::Weapon*(WeaponTest&, UniUnit::Unit*)> arm;
  // Must occur in exactly one error line. It names the equipment and the key, so the fault can be
  // found in the document.
  const char* line;  // the error line's telling part
};
void PrintTo(const KeyFaultCase& c, std::ostream* out) { *out << c.name; }

// Built on the throwing fixture so that "Rock" is in the list. The faulty thrower then has only
// its bad key to report.
class WeaponKeyFault : public ThrowTest, public ::testing::WithParamInterface<KeyFaultCase> {};

TEST_P(WeaponKeyFault, IsNamedOnceAndEveryMomentOfAUseIsHarmless) {
  const KeyFaultCase& c = GetParam();
  UniUnit::Unit* unit = MakeUnit("Liar");
  Body("Near", {0.f, 1.f, 0.8f});
  UniUnit::Weapon* weapon = c.arm(*this, unit);
  EXPECT_EQ(logs().Count(engine::LogType::Error, c.line), 1) << testing::PrintToString(logs().messages());
  // No second error may follow from the first: an explosion name of the wrong type, for example,
  // is not also reported as an explosion that the list lacks.
  EXPECT_EQ(logs().ErrorCount(), 1);
  int completed = 0;
  // onComplete belongs to these two kinds and not to the common base, so the casts pick them out.
  // For the others the counter stays 0 and is not checked.
  if (auto* wave = dynamic_cast<ShockWave*>(weapon)) wave->onComplete += [&completed] { ++completed; };
  if (auto* thrower = dynamic_cast<ThrowingObject*>(weapon)) thrower->onComplete += [&completed] { ++completed; };
  Step();

  weapon->Use();
  Animation(*unit).Get();
  Animation(*unit).Hit();
  Animation(*unit).End();
  weapon->UnUse();
  // Long enough for a delayed completion to arrive, and for any error raised late to show in the
  // count below.
  StepFrames(80);

  EXPECT_EQ(logs().ErrorCount(), 1);
  // The kinds whose skills wait for their end still end.
  if (dynamic_cast<ShockWave*>(weapon) != nullptr || dynamic_cast<ThrowingObject*>(weapon) != nullptr) {
    EXPECT_EQ(completed, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WeaponKeyFault,
    ::testing::Values(KeyFaultCase{"ExplosionNameNotAText",
                                   [](WeaponTest& t, UniUnit::Unit* u) {
                                     Json entry = WaveEntry();
                                     entry["explosion_name"] = 5;
                                     return t.Arm<ShockWave>(u, entry);
                                   },
                                   "equipment \"Stomp\": key \"explosion_name\" is not a text"},
                      KeyFaultCase{"BothHandsNotAFlag",
                                   [](WeaponTest& t, UniUnit::Unit* u) {
                                     Json entry = ThrowEntry();
                                     // A text is not taken for a flag, whatever it says.
                                     entry["both_hands_hold"] = "yes";
                                     return t.Arm<ThrowingObject>(u, entry);
                                   },
                                   "equipment \"Throw\": key \"both_hands_hold\" is not true or false"},
                      KeyFaultCase{"TouchWithoutDamage",
                                   [](WeaponTest& t, UniUnit::Unit* u) {
                                     // The entry lacks the distances as well, yet a single error
                                     // is expected, since this kind does not ask for them.
                                     return t.Arm<Touch>(u, Json{{"name", "Spikes"}, {"force", 2}});
                                   },
                                   "equipment \"Spikes\": key \"damage\" is missing"},
                      KeyFaultCase{"FireQueueBeyondWhole",
                                   [](WeaponTest& t, UniUnit::Unit* u) {
                                     Json entry = MeleeEntry();
                                     // Far more than a 32-bit integer can hold. It has to be
                                     // refused, not converted to some other number.
                                     entry["fire_queue"] = 1e12;
                                     return t.Arm<Hand>(u, entry);
                                   },
                                   "equipment \"Claws\": key \"fire_queue\" is not a usable whole number"},
                      KeyFaultCase{"EntryNotAnObject",
                                   [](WeaponTest& t, UniUnit::Unit* u) {
                                     // An array has no name to read, so the rig falls back to
                                     // "Weapon", the name that the expected line carries.
                                     auto* gun = t.Arm<Gun>(u, Json::array({1, 2}));
                                     return gun;
                                   },
                                   "equipment \"Weapon\": no entry in the unit's document"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- damage only where the unit runs as server

struct PeerCase {
  const char* name;
  std::function<UniUnit::Weapon*(WeaponTest&, UniUnit::Unit*)> arm;
  // One use, through every moment it waits for, with the enemy in reach.
  std::function<void(UniUnit::Weapon&, UniUnit::Unit&, GameObject& enemy)> fire;
};
void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

// Each kind goes through the same round twice, with only unitServer changed between them.
class ServerOnlyDamage : public ThrowTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(ServerOnlyDamage, EveryPeerShowsTheUseAndOnlyTheServerHurts) {
  const PeerCase& c = GetParam();
  GameObject* blast = Template("Blast");
  blast->AddComponent<UniUnit::Explosion>();
  explosionList.explosions.emplace_back(blast);
  std::map<bool, Events> events;
  std::map<bool, int> hurt;
  for (bool server : {true, false}) {
    UniUnit::Unit* unit = MakeUnit(server ? "OnServer" : "OnClient");
    unit->unitServer = server;
    UniUnit::Weapon* weapon = c.arm(*this, unit);
    // Drops the hits of the round before, so that TotalHits speaks for this peer alone.
    hits.clear();
    // In the gun's line, inside the claws' and the wave's radius, where the projectile flies.
    GameObject* enemy = Body("Enemy", {1.5f, 1.2f, 0.f});
    Step();
    Events& seen = Watch(*weapon);
    c.fire(*weapon, *unit, *enemy);
    StepFrames(30);
    events[server] = seen;
    hurt[server] = TotalHits();
    // Enemy and unit go before the next round. A leftover enemy stands on the same spot and could
    // take the hits meant for the new one.
    engine::DestroyImmediate(enemy);
    engine::DestroyImmediate(unit->gameObject());
    Step();
  }
  // Guards the check below it: a weapon that never hurt anyone would pass as harmless on the
  // client without proving anything. The exact count is left open because the kinds differ.
  EXPECT_GT(hurt[true], 0);
  EXPECT_EQ(hurt[false], 0);
  // What other players see must not depend on the peer, so uses, gets and recoils have to match.
  EXPECT_EQ(events[false].use, events[true].use);
  EXPECT_EQ(events[false].get, events[true].get);
  EXPECT_EQ(events[false].recoil, events[true].recoil);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ServerOnlyDamage,
    ::testing::Values(PeerCase{"Gun", [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<Gun>(u, GunEntry()); },
                               [](UniUnit::Weapon& w, UniUnit::Unit&, GameObject&) { w.Use(); }},
                      PeerCase{"Empty", [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<Empty>(u, MeleeEntry()); },
                               [](UniUnit::Weapon& w, UniUnit::Unit&, GameObject&) { w.Use(); }},
                      PeerCase{"Touch",
                               [](WeaponTest& t, UniUnit::Unit* u) {
                                 return t.Arm<Touch>(u, Json{{"name", "Spikes"}, {"damage", 3}, {"force", 2}});
                               },
                               [](UniUnit::Weapon& w, UniUnit::Unit&, GameObject& enemy) {
                                 w.Use();
                                 // The cast holds because this case's own arm function made the
                                 // weapon. Calling the contact directly spares the weapon a
                                 // trigger collider.
                                 static_cast<Touch&>(w).OnTriggerEnter(*enemy.GetComponent<engine::Collider>());
                               }},
                      PeerCase{"ShockWave",
                               [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<ShockWave>(u, WaveEntry()); },
                               [](UniUnit::Weapon& w, UniUnit::Unit& u, GameObject&) {
                                 w.Use();
                                 u.animationController()->Hit();
                               }},
                      PeerCase{"ThrowingObject",
                               [](WeaponTest& t, UniUnit::Unit* u) { return t.Arm<ThrowingObject>(u, ThrowEntry()); },
                               [](UniUnit::Weapon& w, UniUnit::Unit& u, GameObject&) {
                                 // The throw aims one metre above this point, at y 1.2. That is
                                 // the height of both the hand and the enemy's centre, so the
                                 // projectile flies level.
                                 w.SetTargetPos({1.5f, 0.2f, 0.f});
                                 w.Use();
                                 u.animationController()->Get();
                                 u.animationController()->Hit();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- across peers: the unit assembled from its document on the server and on a client

class WeaponAcrossPeers : public unitframeworktest::ComponentUnitTest {
 protected:
  // The list is handed to the common data here, before any unit is spawned, so that the document's
  // "Hands" finds its template on both peers.
  WeaponAcrossPeers() {
    // The document's "Hands": a blow of radius 0.5 around the unit, damage 10, force 2.
    claws = engine::GameObject::CreateTemplate("Hands");
    engine::GameObject::Create("Model", claws->transform());
    auto* empty = claws->AddComponent<Empty>();
    empty->nameId = "Hands";
    equipmentList.equipments.emplace_back(empty);
    commonData->unitEquipmentList = &equipmentList;
  }
  // This template is not in a list that the rig clears, so the fixture destroys it itself.
  ~WeaponAcrossPeers() override { engine::DestroyImmediate(claws); }

  engine::GameObject* claws = nullptr;
  UniUnit::UnitEquipmentList equipmentList;
};

TEST_F(WeaponAcrossPeers, BothPeersStrikeAndTheBodyIsHurtOnce) {
  [[maybe_unused]] unitframeworktest::Peer server = StartServer();
  unitframeworktest::Peer client = StartClient(server, "client");
  std::vector<unitframeworktest::CountingUnit*> units = SpawnEverywhere({client});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2);
  EXPECT_TRUE(units[0]->unitServer);
  EXPECT_FALSE(units[1]->unitServer);
  // Both copies stand in this one scene, where the body stands beside them.
  const Vector3 at = units[0]->transform()->position();
  // The two copies must stand together, or the client's blow might miss the body for its distance
  // and the single hit would prove nothing.
  ASSERT_LT(glm::length(units[1]->transform()->position() - at), 0.01f);
  auto* body = engine::GameObject::Create("Player");
  // The box reaches from 0.1 to 0.5 m ahead of the units and so lies within the blow's radius of
  // 0.5 for both copies.
  body->transform()->SetPosition(at + Vector3(0.f, 0.3f, 0.3f));
  auto* receiver = body->AddComponent<Damageable>();
  receiver->Side = Side::Peoples;
  body->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.4f));
  std::vector<DamageImpact> taken;
  receiver->OnDamageRequest += [&taken](DamageImpact impact) { taken.push_back(impact); };
  StepFrames(2);

  std::vector<int> uses;
  for (unitframeworktest::CountingUnit* unit : units) {
    UniUnit::EquipmentController* equipment = unit->equipmentController();
    ASSERT_NE(equipment, nullptr);
    auto* weapon = dynamic_cast<Empty*>(equipment->SelectEquipment("Hands"));
    ASSERT_NE(weapon, nullptr);
    int& count = uses.emplace_back(0);
    weapon->onUse += [&count] { ++count; };
    // This kind strikes within Use, so no animation moment has to be raised on either peer.
    equipment->Use("Hands");
  }

  // Two uses on each peer, as this weapon raises onUse twice a blow, but one hit in all: the
  // client shows the blow and leaves the damage to the server.
  EXPECT_EQ(uses, (std::vector<int>{2, 2}));
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_FLOAT_EQ(taken[0].DamageValue, 10.f);
  // The handler refers to the local list of hits and is taken off before that list goes away.
  receiver->OnDamageRequest.Clear();
  engine::DestroyImmediate(body);
}

// ---- values a weapon cannot work with, refused when the document loads

struct LoadCase {
  const char* name;
  const char* field;
  // Held as JSON so that a case can carry a number, a text or a null alike.
  Json value;
};
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class WeaponValuesAtLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(WeaponValuesAtLoad, AnEntryWithAnUnusableValueIsLeftOutAndNamed) {
  const LoadCase& c = GetParam();
  // The loader stores units by name beyond a single test. A name for each case keeps the result of
  // one from standing in for another.
  const std::string unit = std::string("WeaponValues_") + c.name;
  Json document = unitframeworktest::UnitDocument(unit);
  document["equipments"].push_back(ThrowEntry());
  document["equipments"][1]["placement"] = "LEFT_HAND";
  // Only the first entry, "Hands", is spoilt. The second one is there to show that its neighbour's
  // fault does not touch it.
  document["equipments"][0][c.field] = c.value;

  testsupport::LogCapture logs;
  // Loading still succeeds: a bad entry costs the unit that weapon, not the whole document.
  ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));

  const std::string line =
      engine::Format(R"(Unit document "{0}": skipped "equipments" entry 0: "Hands": field "{1}")", unit, c.field);
  EXPECT_EQ(logs.Count(engine::LogType::Error, line), 1) << testing::PrintToString(logs.messages());
  EXPECT_EQ(logs.ErrorCount(), 1);
  // The unit is stored without that weapon; its other equipment stays.
  EXPECT_EQ(UniUnit::ConfigLoader::GetEquipmentNames(unit), std::vector<std::string>{"Throw"});
}

// Refusals cover the range as well as the type. A rate of 0.5 is positive but below the least rate
// of 1, and 1e300 is a valid JSON number far beyond a float's largest value of about 3.4e38. The
// bullet speed is checked although "Hands" throws nothing, so an entry's values are judged
// whatever weapon it describes.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeaponValuesAtLoad,
    ::testing::Values(LoadCase{"ZeroFireRate", "fire_rate", 0}, LoadCase{"NegativeFireRate", "fire_rate", -2},
                      LoadCase{"FireRateBelowOne", "fire_rate", 0.5}, LoadCase{"NegativeFireQueue", "fire_queue", -1},
                      LoadCase{"NegativeDamageRadius", "damage_radius", -0.5},
                      LoadCase{"NegativeMaxDistance", "max_attack_dist", -1},
                      LoadCase{"ZeroBulletSpeed", "bullet_speed", 0}, LoadCase{"DamageBeyondFloat", "damage", 1e300},
                      LoadCase{"ForceAsText", "force", "strong"}, LoadCase{"SpreadNotANumber", "spread", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WeaponValuesAtLoad, UsableValuesAreKept) {
  const std::string unit = "WeaponValues_Usable";
  Json document = unitframeworktest::UnitDocument(unit);
  // The other side of the limits: a radius of exactly 0 is allowed where a negative one is
  // refused, and a spread may be a fraction. Both entries load without an error and keep the
  // document's order.
  document["equipments"][0]["damage_radius"] = 0;
  document["equipments"][0]["spread"] = 0.5;
  document["equipments"].push_back(ThrowEntry());
  testsupport::LogCapture logs;
  ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
  EXPECT_EQ(logs.ErrorCount(), 0);
  EXPECT_EQ(UniUnit::ConfigLoader::GetEquipmentNames(unit), (std::vector<std::string>{"Hands", "Throw"}));
}

}  // namespace
