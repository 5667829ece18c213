/*
 * Checks what a thrown projectile and an explosion do to the bodies around them, and how a
 * projectile flies, waits and ends. The fixture's builders make a Bullet or an Explosion directly,
 * so a test picks its numbers and the moment it goes off; two tests throw through an armed
 * ThrowingObject instead. Bodies are placed first and a Step is run before the blast, then the
 * outcome is read from the shared `hits` record through HitCount and TotalHits. Tests that loop
 * over cases clear that record and destroy their bodies between passes, because the names repeat.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "tests/units/framework/WeaponRig.h"
#include "units/framework/Projectiles.h"
#include "units/framework/Weapons.h"

namespace {

using namespace weapontest;
using UniUnit::Bullet;
using UniUnit::Explosion;

// The names given here, "Rock" and "Blast", are what the tests later pass to Count to see whether
// the object is gone, so the two must change together.
class ProjectileTest : public WeaponTest {
 public:
  // A launched projectile of the thrower at `at`: a small ball on a body that gravity ignores.
  Bullet* MakeBullet(Vector3 at, UniUnit::Unit* thrower, float radius = 1.f, float damage = 4.f, float force = 0.f) {
    GameObject* go = GameObject::Create("Rock");
    go->transform()->SetPosition(at);
    go->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    go->AddComponent<engine::SphereCollider>()->SetRadius(0.15f);
    auto* bullet = go->AddComponent<Bullet>();
    bullet->Init(radius, damage, force, thrower);
    return bullet;
  }
  // The multiplier and the unit are set before anything goes off; `unit` may be null, which the
  // tests use for a blast that belongs to nobody.
  Explosion* MakeExplosion(Vector3 at, UniUnit::Unit* unit, float multiplier = 1.f) {
    GameObject* go = GameObject::Create("Blast");
    go->transform()->SetPosition(at);
    auto* explosion = go->AddComponent<Explosion>();
    explosion->explosionRadiusMultiplier = multiplier;
    explosion->SetUnit(unit);
    return explosion;
  }
  // Compares whole names, so a template "BlastFX" is not counted when "BlastFX(Clone)" is asked
  // for.
  static int Count(const std::string& objectName) {
    int count = 0;
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name() == objectName) ++count;
    }
    return count;
  }
};

// ---- what both blasts share

struct BlastCase {
  const char* name;
  bool explosion;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const BlastCase& c, std::ostream* out) { *out << c.name; }

// Runs each TEST_P once per BlastCase. SetOff hides that a Bullet takes its numbers when it is
// built and an Explosion when it explodes, so one set of expectations serves both.
class Blast : public ProjectileTest, public ::testing::WithParamInterface<BlastCase> {
 public:
  // A blast of `radius` at `at` with that damage and force: the explosion's side is the unit's.
  void SetOff(Vector3 at, float radius, float damage, float force, UniUnit::Unit* unit) {
    if (GetParam().explosion) {
      // The side is fixed to Zombies, so the caller has to pass a unit of that side for the two to
      // agree.
      MakeExplosion(at, unit)->Explode(radius, damage, force, Side::Zombies);
    } else {
      Bullet* bullet = MakeBullet(at, unit, radius, damage, force);
      bullet->MakeDamage();
    }
  }
};

// The body at the centre carries a second collider 0.2 m aside, so a blast that counted colliders
// instead of bodies would hit it twice. The body 5 m away lies beyond the 4 m radius.
TEST_P(Blast, HurtsEachBodyOnceAndPushesItFromTheCentreByDistanceTimesForce) {
  UniUnit::Unit* unit = MakeUnit("Bomber", Side::Zombies, {20.f, 0.f, 0.f});
  GameObject* centre = Body("AtTheCentre", {0.f, 1.f, 0.f});
  ExtraCollider(centre, {0.2f, 0.f, 0.f});
  Body("ThreeMetresOff", {0.f, 1.f, 3.f});
  Body("OutOfReach", {0.f, 1.f, 5.f});
  Step();

  SetOff({0.f, 1.f, 0.f}, 4.f, 6.f, 2.f, unit);

  // These two are ASSERTs because the lines below take element [0] of each list, which must not be
  // empty.
  ASSERT_EQ(HitCount("AtTheCentre"), 1);
  ASSERT_EQ(HitCount("ThreeMetresOff"), 1);
  EXPECT_EQ(HitCount("OutOfReach"), 0);
  const DamageImpact& centreHit = hits["AtTheCentre"][0];
  const DamageImpact& offHit = hits["ThreeMetresOff"][0];
  ExpectVectorNear(centreHit.DamageForce, Vector3(0.f));
  // The push is the offset from the centre times the force: (0, 0, 3) times 2 gives (0, 0, 6). At
  // the centre the offset is zero, and so is the push.
  ExpectVectorNear(offHit.DamageForce, {0.f, 0.f, 6.f});
  for (const DamageImpact* hit : {&centreHit, &offHit}) {
    EXPECT_FLOAT_EQ(hit->DamageValue, 6.f);  // no fall-off
    EXPECT_EQ(hit->DamageExplosion, GetParam().explosion);
    EXPECT_FLOAT_EQ(hit->DamageArmorK, GetParam().explosion ? 2.f : 1.f);
    // The hit point stays at zero although the blast is at (0, 1, 0): a blast reports no point of
    // impact.
    ExpectVectorNear(hit->HitPointPosition, Vector3(0.f));
    EXPECT_FALSE(hit->Headshot);
    EXPECT_TRUE(hit->AttackerID.empty());
  }
  Step();
  EXPECT_EQ(Count(GetParam().explosion ? "Blast" : "Rock"), 0);
}

// Each peer sets off the same blast and removes the object, but the target is hurt only where the
// unit is the server's, or where there is no unit at all.
TEST_P(Blast, AppliesDamageOnlyWhereItsUnitRunsAsServer) {
  struct Peer {
    const char* name;
    bool withUnit;
    bool server;
    bool unitGoneFirst;  // the unit is destroyed before its blast (a kamikaze, a killed thrower)
    bool hurts;
  };
  // The two "unit gone" rows differ only in the role the unit had while it lived, so the blast
  // must have kept that role from before the destruction.
  const Peer peers[] = {{"server", true, true, false, true},
                        {"client", true, false, false, false},
                        {"client, unit gone", true, false, true, false},
                        {"server, unit gone", true, true, true, true},
                        {"no unit", false, false, false, true}};
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.name);
    hits.clear();
    UniUnit::Unit* unit = nullptr;
    if (peer.withUnit) {
      unit = MakeUnit("Bomber", Side::Zombies, {20.f, 0.f, 0.f});
      // The role is set before the projectile or explosion is built, so it is already right when
      // the unit is handed over.
      unit->unitServer = peer.server;
    }
    GameObject* target = Body("Target", {0.f, 1.f, 1.f});
    Step();
    // The handlers hold their own copy of the pointer, so the counter stays alive for as long as a
    // handler can still run.
    auto destroyed = std::make_shared<int>(0);
    std::function<void()> setOff;
    if (GetParam().explosion) {
      Explosion* explosion = MakeExplosion({0.f, 1.f, 0.f}, unit);
      // Set only stores the numbers and MakeDamage uses them later, which leaves room to destroy
      // the unit in between.
      explosion->Set(2.f, 5.f, 1.f, Side::Zombies);
      explosion->onDestroy += [destroyed] { ++*destroyed; };
      setOff = [explosion] { explosion->MakeDamage(); };
    } else {
      Bullet* bullet = MakeBullet({0.f, 1.f, 0.f}, unit, 2.f, 5.f, 1.f);
      bullet->onDestroy += [destroyed] { ++*destroyed; };
      setOff = [bullet] { bullet->MakeDamage(); };
    }
    // Destroyed at once, not at the end of a frame, so the unit is really gone when setOff runs on
    // the next line.
    if (peer.unitGoneFirst) engine::DestroyImmediate(unit->gameObject());

    setOff();
    Step();

    EXPECT_EQ(HitCount("Target"), peer.hurts ? 1 : 0);
    EXPECT_EQ(*destroyed, 1);  // every peer removes it
    EXPECT_EQ(Count(GetParam().explosion ? "Blast" : "Rock"), 0);
    // Without this the next peer would find two bodies named "Target". The unit is destroyed only
    // if that has not happened above, since its pointer would be stale.
    engine::DestroyImmediate(target);
    if (unit != nullptr && !peer.unitGoneFirst) engine::DestroyImmediate(unit->gameObject());
  }
}

// The last argument turns the case into the end of the test's name, as in
// Kinds/Blast.<test>/Explosion; such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, Blast, ::testing::Values(BlastCase{"Projectile", false}, BlastCase{"Explosion", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sides

TEST_F(ProjectileTest, AProjectileHurtsEverySideItsThrowerIncludedAndAnExplosionSparesItsOwn) {
  for (bool explosion : {false, true}) {
    SCOPED_TRACE(explosion ? "explosion" : "projectile");
    hits.clear();
    UniUnit::Unit* thrower = MakeUnit("Thrower", Side::Zombies, {0.f, 0.f, -1.f});
    Body("Ally", {1.f, 1.f, 0.f}, Side::Zombies);
    Body("Player", {-1.f, 1.f, 0.f}, Side::Peoples);
    Body("Raider", {0.f, 1.f, 1.f}, Side::Marauders);
    Step();
    if (explosion) {
      MakeExplosion({0.f, 1.f, 0.f}, thrower)->Explode(2.f, 3.f, 0.f, Side::Zombies);
    } else {
      MakeBullet({0.f, 1.f, 0.f}, thrower, 2.f, 3.f, 0.f)->MakeDamage();
    }
    EXPECT_EQ(HitCount("Thrower"), explosion ? 0 : 1);
    EXPECT_EQ(HitCount("Ally"), explosion ? 0 : 1);
    EXPECT_EQ(HitCount("Player"), 1);
    EXPECT_EQ(HitCount("Raider"), 1);
    // The bodies are gathered before the first one is destroyed, because destroying them while
    // walking Damageable::All() could change the list under the loop.
    std::vector<engine::Ref<GameObject>> bodies;
    for (Damageable* d : Damageable::All()) bodies.emplace_back(d->gameObject());
    for (const engine::Ref<GameObject>& body : bodies) engine::DestroyImmediate(body.get());
    Step();
  }
}

// ---- the explosion's radius and effect

TEST_F(ProjectileTest, TheMultiplierWidensTheBlastButNotTheEffect) {
  Body("Inside", {0.f, 0.f, 2.8f}, Side::Peoples, 0.2f);
  Body("Outside", {0.f, 0.f, 3.3f}, Side::Peoples, 0.2f);
  Step();
  Explosion* explosion = MakeExplosion(Vector3(0.f), nullptr, 1.5f);
  explosion->explosionParticleTemplate = Template("BlastFX");
  explosion->Explode(2.f, 1.f, 0.f, Side::Zombies);

  EXPECT_EQ(HitCount("Inside"), 1);
  EXPECT_EQ(HitCount("Outside"), 0);
  std::vector<engine::Transform*> effects;
  for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
    if (t->gameObject()->name() == "BlastFX(Clone)") effects.push_back(t);
  }
  ASSERT_EQ(effects.size(), 1u);
  // The scale is the radius passed to Explode, 2, and not the widened 3.
  ExpectVectorNear(effects[0]->localScale(), Vector3(2.f));
  ExpectVectorNear(effects[0]->position(), Vector3(0.f));
  // With no parent, the effect is not destroyed along with the explosion.
  EXPECT_EQ(effects[0]->parent(), nullptr);
  // The effect outlives the explosion by its own 3 s.
  StepFrames(25, 0.1f);
  // 25 frames of 0.1 s make 2.5 s, short of the 3 s; the ten that follow bring it to 3.5 s.
  EXPECT_EQ(Count("BlastFX(Clone)"), 1);
  StepFrames(10, 0.1f);
  EXPECT_EQ(Count("BlastFX(Clone)"), 0);
}

// ---- the projectile's flight

TEST_F(ProjectileTest, WhileHeldItNeverGoesOffAndLaunchedItGoesOffOnTheStruckBodyOnce) {
  UniUnit::Unit* thrower = MakeUnit("Thrower");
  GameObject* target = Body("Target", {0.f, 1.f, 2.f});
  Step();
  Bullet* bullet = MakeBullet({0.f, 1.f, 1.5f}, thrower, 1.f);
  engine::Collision onTarget;
  onTarget.collider = target->GetComponent<engine::Collider>();
  engine::Collision onThrower;
  onThrower.collider = thrower->GetComponent<engine::Collider>();

  // The target is within reach, but SetReady has not been called yet, so the contact must be
  // ignored.
  bullet->OnCollisionEnter(onTarget);
  EXPECT_FALSE(bullet->exploded());
  bullet->SetOwnerDamageable(thrower->GetComponent<Damageable>());
  bullet->SetReady();
  bullet->OnCollisionEnter(onThrower);  // leaving its thrower's body
  EXPECT_FALSE(bullet->exploded());
  bullet->OnCollisionEnter(onTarget);
  bullet->OnCollisionEnter(onTarget);  // a second contact of the same step
  EXPECT_TRUE(bullet->exploded());
  // The collider is switched off once it goes off, and the repeated contact above adds no second
  // hit.
  EXPECT_FALSE(bullet->GetComponent<engine::Collider>()->enabled());
  EXPECT_EQ(HitCount("Target"), 1);
}

TEST_F(ProjectileTest, ThrownFromInsideItsThrowersBodyItFliesOnToTheTarget) {
  AddRock();
  UniUnit::Unit* thrower = MakeUnit("Thrower");
  auto* weapon = Arm<UniUnit::ThrowingObject>(thrower, ThrowEntry("Rock", false, 15.f, 0.5f));
  Body("Target", {0.4f, 1.2f, 8.f}, Side::Peoples, 1.2f);
  Step();
  // The throw is aimed a metre higher than this point, so it goes to (0.4, 1.2, 8), the centre of
  // the target.
  weapon->SetTargetPos({0.4f, 0.2f, 8.f});
  weapon->Use();
  Animation(*thrower).Get();
  Animation(*thrower).Hit();
  // A Ref turns empty when the projectile is destroyed, which is what the checks below wait for; a
  // plain pointer would dangle.
  engine::Ref<Bullet> bullet(weapon->bulletObj()->GetComponent<Bullet>());
  StepFrames(3);
  // Its first contact is the thrower's own capsule, which it starts inside.
  EXPECT_TRUE(bullet);
  EXPECT_EQ(TotalHits(), 0);

  // At 15 m/s the 8 m take a little over half a second, about 32 frames at 60 a second, so 120 is
  // a generous limit.
  ASSERT_TRUE(StepUntil([&] { return !bullet; }, 120));
  EXPECT_EQ(HitCount("Target"), 1);
  EXPECT_EQ(HitCount("Thrower"), 0);
}

TEST_F(ProjectileTest, ItIsAimedAMetreAboveTheTargetPointAndFliesStraight) {
  AddRock(0.1f);
  UniUnit::Unit* thrower = MakeUnit("Thrower");
  // Held well in front of the body, so nothing touches it on its way.
  GameObject* hand = GameObject::Create("FarHand", thrower->scriptRoot->transform());
  hand->transform()->SetLocalPosition({0.f, 1.f, 2.f});
  // The placement name has to equal the one passed to Arm below, as that is how the weapon finds
  // this hand.
  hand->AddComponent<UniUnit::UnitItemPlacement>()->placement = "FAR_HAND";
  auto* weapon = Arm<UniUnit::ThrowingObject>(thrower, ThrowEntry("Rock", false, 5.f, 0.5f), "FAR_HAND");
  weapon->SetTargetPos({0.f, 2.f, 12.f});  // aimed at (0, 3, 12)
  weapon->Use();
  Animation(*thrower).Get();
  Animation(*thrower).Hit();
  GameObject* thrown = weapon->bulletObj();
  ASSERT_NE(thrown, nullptr);
  const Vector3 start = thrown->transform()->position();
  ExpectVectorNear(start, {0.f, 1.f, 2.f});

  StepFrames(60);  // 1 s at 5 m/s
  const Vector3 at = thrown->transform()->position();
  const Vector3 line = engine::math::Normalized(Vector3(0.f, 3.f, 12.f) - start);
  // Takes away the part of the path that lies along the line and leaves the sideways error. Under
  // gravity a second of flight would drop it by nearly 5 m, far over the 0.02 m allowed.
  const Vector3 off = (at - start) - line * glm::dot(at - start, line);
  EXPECT_NEAR(glm::length(off), 0.f, 0.02f);  // on the straight line: no drop
  // One frame covers about 0.08 m, so the tolerance allows for some three frames of difference.
  EXPECT_NEAR(glm::length(at - start), 5.f, 0.3f);
}

TEST_F(ProjectileTest, OneThatNeverStrikesIsRemovedAfterTenSecondsWithoutABlast) {
  UniUnit::Unit* thrower = MakeUnit("Thrower");
  GameObject* bornFX = Template("Puff");
  Bullet* bullet = MakeBullet({0.f, 50.f, 0.f}, thrower);
  // Set before the first Step, in which the effect is expected to appear.
  bullet->bornParticleTemplate = bornFX;
  auto destroyed = std::make_shared<int>(0);
  bullet->onDestroy += [destroyed] { ++*destroyed; };
  engine::Ref<Bullet> watch(bullet);
  Step();
  EXPECT_EQ(Count("Puff(Clone)"), 1);
  // This makes about 9 s of life, so the projectile must still be there; the next 15 frames carry
  // it past 10 s.
  StepFrames(90, 0.1f);
  EXPECT_TRUE(watch);
  StepFrames(15, 0.1f);
  EXPECT_FALSE(watch);
  EXPECT_EQ(*destroyed, 1);
  EXPECT_EQ(TotalHits(), 0);
}

// The blast radius of 1 m already covers the target at 0.6 m, so the first check shows that the
// half metre alone decides whether it goes off.
TEST_F(ProjectileTest, CheckEnemiesGoesOffOnlyWithSomethingWithinHalfAMetre) {
  UniUnit::Unit* thrower = MakeUnit("Thrower", Side::Zombies, {20.f, 0.f, 0.f});
  Body("Target", {0.f, 1.f, 0.9f}, Side::Peoples, 0.6f);  // its face 0.6 m from the projectile
  Step();
  Bullet* bullet = MakeBullet({0.f, 1.f, 0.f}, thrower, 1.f);
  bullet->GetComponent<engine::Collider>()->SetEnabled(false);  // only the others count
  bullet->CheckEnemies();
  EXPECT_FALSE(bullet->exploded());
  // The move leaves 0.3 m to the target's face. SyncTransforms passes the new position to physics,
  // since no Step runs before the second check.
  bullet->transform()->SetPosition({0.f, 1.f, 0.3f});
  engine::Physics::SyncTransforms();
  bullet->CheckEnemies();
  EXPECT_TRUE(bullet->exploded());
  EXPECT_EQ(HitCount("Target"), 1);
}

}  // namespace
