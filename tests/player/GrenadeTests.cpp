#include "player/Grenade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "rules/LevelOptions.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using Side = Damageable::UnitSide;

constexpr float kStep = 0.02f;  // one fixed step a frame

class GrenadeTest : public testsupport::EngineTest {
 protected:
  GrenadeTest() { engine::Time::SetFixedDeltaTime(kStep); }
  ~GrenadeTest() override { LevelOptions::Instance()->FriendlyFireDamage = false; }

  // A grenade at `position` looking along `euler`, not yet launched.
  Grenade* MakeGrenade(const Vector3& position, const Vector3& euler = Vector3(0.f)) {
    GameObject* go = GameObject::Create("Grenade");
    go->transform()->SetPosition(position);
    go->transform()->SetEulerAngles(euler);
    go->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
    go->AddComponent<engine::Rigidbody>();
    return go->AddComponent<Grenade>();
  }

  // A body of `side` as a 1 m box centred at `position`.
  Damageable* Body(Side side, const Vector3& position) {
    Damageable* body = unittest::MakeBody(side, true, requests);
    body->transform()->SetPosition(position);
    body->gameObject()->AddComponent<engine::BoxCollider>();
    return body;
  }

  std::vector<DamageImpact> requests;
};

TEST_F(GrenadeTest, AThrownGrenadeFollowsTheBallisticArcAndARocketFliesStraight) {
  struct Case {
    const char* name;
    bool gravity;
  };
  for (const Case& c : {Case{"grenade", true}, Case{"rocket", false}}) {
    SCOPED_TRACE(c.name);
    // Forward tilted 45 degrees up (a negative turn about x lifts +z).
    Vector3 start(0.f, 2.f, 0.f);
    Grenade* grenade = MakeGrenade(start, Vector3(-45.f, 0.f, 0.f));
    grenade->useGravity = c.gravity;
    grenade->launchSpeed = 10.f;
    grenade->fuseSeconds = 5.f;
    grenade->Launch(Side::Peoples, "player-1");
    Vector3 velocity = grenade->transform()->forward() * 10.f;
    ASSERT_NEAR(velocity.y, 7.071f, 1e-3f);

    StepFrames(50, kStep);  // one second of flight
    float t = 1.f;
    Vector3 expected = start + velocity * t;
    if (c.gravity) expected += engine::Physics::gravity() * (0.5f * t * t);
    Vector3 at = grenade->transform()->position();
    // The simulation's steps lag the closed form by a little under half a step's fall.
    EXPECT_NEAR(at.x, expected.x, 1e-3f);
    EXPECT_NEAR(at.z, expected.z, 0.02f);
    EXPECT_NEAR(at.y, expected.y, 0.12f);
    if (c.gravity) {
      EXPECT_LT(at.y, start.y + velocity.y * t - 4.f);  // well below the straight line
    }
    EXPECT_FALSE(grenade->exploded());
    engine::DestroyImmediate(grenade->gameObject());
  }
}

TEST_F(GrenadeTest, TheFuseSetsOffABlastThatHurtsByDistanceAndTheSideRules) {
  struct Case {
    const char* name;
    bool friendlyFire;
    bool allyHurt;
  };
  for (const Case& c : {Case{"friendly fire off", false, false}, Case{"friendly fire on", true, true}}) {
    SCOPED_TRACE(c.name);
    requests.clear();
    LevelOptions::Instance()->FriendlyFireDamage = c.friendlyFire;
    // The blast centre is at the origin, on the floor of nothing: no gravity, no speed.
    Grenade* grenade = MakeGrenade(Vector3(0.f));
    grenade->useGravity = false;
    grenade->launchSpeed = 0.f;
    grenade->fuseSeconds = 0.5f;
    grenade->blastRadius = 5.f;
    grenade->damage = 200.f;
    grenade->damageArmorK = 0.25f;
    // Near faces at 1.5, 3.5 and 7.5 m from the centre.
    Damageable* nearEnemy = Body(Side::Zombies, Vector3(2.f, 0.f, 0.f));
    Damageable* farEnemy = Body(Side::Zombies, Vector3(-4.f, 0.f, 0.f));
    Damageable* outOfReach = Body(Side::Zombies, Vector3(0.f, 0.f, 8.f));
    Damageable* ally = Body(Side::Peoples, Vector3(0.f, 0.f, -2.f));
    std::vector<Grenade::BlastHit> heard;
    bool exploded = false;
    grenade->OnExploded.Add([&](const std::vector<Grenade::BlastHit>& hits) {
      heard = hits;
      exploded = true;
    });
    grenade->Launch(Side::Peoples, "player-1", 2.f);

    StepFrames(20, kStep);  // 0.4 s
    EXPECT_FALSE(exploded);
    EXPECT_TRUE(requests.empty());
    StepFrames(6, kStep);  // past 0.5 s, and the grenade is gone
    ASSERT_TRUE(exploded);

    std::vector<Damageable*> hurt;
    for (const auto& hit : heard) hurt.push_back(hit.target);
    std::vector<Damageable*> expected{nearEnemy, farEnemy};
    if (c.allyHurt) expected.push_back(ally);
    EXPECT_EQ(hurt.size(), expected.size());
    for (Damageable* body : expected) EXPECT_NE(std::find(hurt.begin(), hurt.end(), body), hurt.end());
    EXPECT_EQ(std::find(hurt.begin(), hurt.end(), outOfReach), hurt.end());

    ASSERT_EQ(requests.size(), expected.size());
    for (const DamageImpact& impact : requests) {
      EXPECT_TRUE(impact.DamageExplosion);
      EXPECT_FALSE(impact.Headshot);
      EXPECT_FLOAT_EQ(impact.DamageArmorK, 0.25f);
      EXPECT_EQ(impact.AttackerID, "player-1");
    }
    for (const auto& hit : heard) {
      // 200 x the factor 2, falling off linearly: 1.5 m of 5 keeps 70 %, 3.5 m keeps 30 %.
      float expectedDamage = hit.target == farEnemy ? 120.f : 280.f;
      EXPECT_NEAR(hit.damage, expectedDamage, 1e-3f);
      EXPECT_GT(glm::dot(hit.force, hit.target->transform()->position()), 0.f);  // pushed away
    }
    for (Damageable* body : {nearEnemy, farEnemy, outOfReach, ally}) engine::DestroyImmediate(body->gameObject());
  }
}

TEST_F(GrenadeTest, AContactFuseExplodesAtTheFirstTouchAndOnlyOnce) {
  GameObject* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition(Vector3(0.f, 0.f, 5.f));
  wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(10.f, 10.f, 1.f));
  Damageable* enemy = Body(Side::Zombies, Vector3(0.f, 0.f, 6.5f));

  Grenade* rocket = MakeGrenade(Vector3(0.f));
  rocket->useGravity = false;
  rocket->explodeOnContact = true;
  rocket->fuseSeconds = 10.f;
  rocket->launchSpeed = 20.f;
  rocket->blastRadius = 3.f;
  int blasts = 0;
  float blastZ = 0.f;
  rocket->OnExploded.Add([&](const std::vector<Grenade::BlastHit>&) {
    ++blasts;
    blastZ = rocket->transform()->position().z;
    rocket->Explode();  // a second call, from inside the blast
  });
  rocket->Launch(Side::Peoples, "player-1");
  // 20 m/s: the wall's face at 4.5 m is reached within the first quarter second.
  ASSERT_TRUE(StepUntil([&] { return blasts > 0; }, 15, kStep));
  EXPECT_NEAR(blastZ, 4.45f, 0.45f);
  StepFrames(2, kStep);
  EXPECT_EQ(blasts, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].DamageExplosion);
  EXPECT_TRUE(enemy->IsAlive());
}

TEST_F(GrenadeTest, AGrenadeWithNeitherFuseNorContactExplodesAtOnceRatherThanNever) {
  Grenade* grenade = MakeGrenade(Vector3(0.f));
  grenade->fuseSeconds = 0.f;
  grenade->Launch(Side::Peoples, "");
  EXPECT_TRUE(grenade->exploded());
}

}  // namespace
