// A component unit's vision: its eyes see an enemy's collider inside their horizontal opening and
// distance, and only when nothing stands in between; a unit without eyes sees everything.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/UnitVision.h"

namespace {

using engine::GameObject;
using engine::Vector3;

class VisionTest : public testsupport::EngineTest {
 protected:
  // A unit body at the origin looking along +z, with its eyes on a head child at the origin too.
  VisionTest() {
    body = GameObject::Create("Body");
    head = GameObject::Create("Head", body->transform());
  }

  UniUnit::UnitEye* AddEye(GameObject* on) { return on->AddComponent<UniUnit::UnitEye>(); }

  // An enemy with one sphere collider of radius 0.2 at `at`.
  GameObject* Enemy(Vector3 at) {
    GameObject* enemy = GameObject::Create("Enemy");
    enemy->transform()->SetPosition(at);
    enemy->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
    return enemy;
  }

  GameObject* Wall(Vector3 at, int layer = engine::Layers::kWalls) {
    GameObject* wall = GameObject::Create("Wall");
    wall->SetLayer(layer);
    wall->transform()->SetPosition(at);
    wall->AddComponent<engine::BoxCollider>()->SetSize({4.f, 4.f, 0.2f});
    return wall;
  }

  bool Sees(const UniUnit::UnitVision& vision, const GameObject* enemy) {
    engine::Physics::SyncTransforms();
    return vision.IsSeeEnemy(enemy);
  }

  GameObject* body = nullptr;
  GameObject* head = nullptr;
};

struct SightCase {
  const char* name;
  Vector3 enemy;
  float viewDistance;  // 0: exactly the eye's distance to the enemy
  float viewAngle;     // 0: exactly twice the enemy's horizontal angle
  bool wallBetween;
  bool seen;
};

TEST_F(VisionTest, OneEyeSeesInsideItsHorizontalOpeningAndDistanceWhenNothingIsInBetween) {
  const Vector3 aside{3.f, 0.f, 4.f};  // 36.87 degrees off the forward direction, 5 m away
  const std::vector<SightCase> cases = {
      {"ahead", {0.f, 0.f, 5.f}, 10.f, 90.f, false, true},
      {"exactly at the view distance", {0.f, 0.f, 6.f}, 0.f, 90.f, false, true},
      {"just beyond the view distance", {0.f, 0.f, 6.f}, 5.99f, 90.f, false, false},
      {"exactly at half the view angle", aside, 10.f, 0.f, false, true},
      {"just outside half the view angle", aside, 10.f, 73.f, false, false},
      {"straight above", {0.f, 6.f, 0.f}, 10.f, 10.f, false, true},
      {"above, straight ahead", {0.f, 6.f, 1.f}, 10.f, 10.f, false, true},
      {"below, straight ahead", {0.f, -6.f, 1.f}, 10.f, 10.f, false, true},
      {"high above but beyond the distance", {0.f, 9.f, 1.f}, 8.f, 90.f, false, false},
      {"behind", {0.f, 0.f, -4.f}, 10.f, 90.f, false, false},
      {"behind a wall inside the cone", {0.f, 0.f, 5.f}, 10.f, 90.f, true, false},
  };
  for (const SightCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* unit = GameObject::Create("Unit");
    GameObject* eyePoint = GameObject::Create("Eye", unit->transform());
    AddEye(eyePoint);
    auto* vision = unit->AddComponent<UniUnit::UnitVision>();
    GameObject* enemy = Enemy(c.enemy);
    GameObject* wall = c.wallBetween ? Wall({0.f, 0.f, 2.5f}) : nullptr;
    const float distance = c.viewDistance > 0.f ? c.viewDistance : glm::length(c.enemy);
    const float angle = c.viewAngle > 0.f
                            ? c.viewAngle
                            : 2.f * engine::math::Angle(engine::math::Forward(), {c.enemy.x, 0.f, c.enemy.z});
    vision->Init(distance, angle);
    ASSERT_EQ(vision->eyes().size(), 1u);
    EXPECT_EQ(Sees(*vision, enemy), c.seen);
    engine::DestroyImmediate(unit);
    engine::DestroyImmediate(enemy);
    if (wall != nullptr) engine::DestroyImmediate(wall);
  }
}

TEST_F(VisionTest, WithoutEyesEveryEnemyIsSeenEvenBehindAWallAndWithoutAnEnemy) {
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(1.f, 10.f);
  EXPECT_TRUE(vision->eyes().empty());
  Wall({0.f, 0.f, 2.5f});
  EXPECT_TRUE(Sees(*vision, Enemy({0.f, 0.f, 50.f})));
  EXPECT_TRUE(Sees(*vision, Enemy({0.f, 0.f, -3.f})));
  EXPECT_TRUE(Sees(*vision, nullptr));
}

TEST_F(VisionTest, WithEyesNoEnemyIsNeverSeen) {
  AddEye(head);
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(10.f, 90.f);
  EXPECT_FALSE(Sees(*vision, nullptr));
}

TEST_F(VisionTest, AnyEyeThatSeesIsEnough) {
  // The head looks ahead; a second eye on the back looks behind.
  AddEye(head);
  GameObject* back = GameObject::Create("Back", body->transform());
  back->transform()->SetRotation(engine::math::Euler(0.f, 180.f, 0.f));
  AddEye(back);
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(10.f, 90.f);
  ASSERT_EQ(vision->eyes().size(), 2u);
  EXPECT_TRUE(Sees(*vision, Enemy({0.f, 0.f, 4.f})));
  EXPECT_TRUE(Sees(*vision, Enemy({0.f, 0.f, -4.f})));
  EXPECT_FALSE(Sees(*vision, Enemy({4.f, 0.f, 0.f})));
}

TEST_F(VisionTest, TheUnitsOwnEquipmentNeverBlocksItsSightButOtherBodiesDo) {
  AddEye(head);
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(10.f, 90.f);
  GameObject* enemy = Enemy({0.f, 0.f, 5.f});
  GameObject* weapon = Wall({0.f, 0.f, 1.f}, engine::Layers::NameToLayer("UniUnit_Equipment"));
  EXPECT_TRUE(Sees(*vision, enemy));
  engine::DestroyImmediate(weapon);
  GameObject* other = GameObject::Create("Other zombie");
  other->SetLayer(engine::Layers::kZombies);
  other->transform()->SetPosition({0.f, 0.f, 2.f});
  other->AddComponent<engine::SphereCollider>()->SetRadius(0.5f);
  EXPECT_FALSE(Sees(*vision, enemy));
}

TEST_F(VisionTest, AnEnemyIsSeenWhenOneOfItsCollidersIsInSightAndNotWhenAllAreHidden) {
  AddEye(head);
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(10.f, 120.f);
  Wall({0.f, 0.f, 2.5f});
  // Its body stands behind the wall; its arm reaches out beside it.
  GameObject* enemy = Enemy({0.f, 0.f, 5.f});
  GameObject* arm = GameObject::Create("Arm", enemy->transform());
  arm->transform()->SetPosition({5.f, 0.f, 5.f});
  auto* armCollider = arm->AddComponent<engine::SphereCollider>();
  armCollider->SetRadius(0.2f);
  EXPECT_TRUE(Sees(*vision, enemy));
  arm->transform()->SetPosition({1.f, 0.f, 5.f});
  EXPECT_FALSE(Sees(*vision, enemy));
}

TEST_F(VisionTest, EyesAreCollectedOnceFromActiveObjectsOnly) {
  AddEye(head);
  GameObject* off = GameObject::Create("Off", body->transform());
  AddEye(off);
  off->SetActive(false);
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(7.f, 60.f);
  ASSERT_EQ(vision->eyes().size(), 1u);
  EXPECT_FLOAT_EQ(vision->eyes()[0]->viewDistance, 7.f);
  EXPECT_FLOAT_EQ(vision->eyes()[0]->viewAngle, 60.f);
  EXPECT_EQ(vision->eyes()[0]->rayMask(),
            engine::LayerMasks::AllBut({engine::Layers::NameToLayer("UniUnit_Equipment")}));
  AddEye(GameObject::Create("Late", body->transform()));
  EXPECT_EQ(vision->eyes().size(), 1u);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Vision initialized. Eyes count = 1"));
}

TEST_F(VisionTest, AColliderThatLiesBeyondItsOwnPointIsSeenOnItsFarSideAndStillHiddenBehindAWall) {
  AddEye(head);
  auto* vision = body->AddComponent<UniUnit::UnitVision>();
  vision->Init(10.f, 90.f);
  // The eye looks at the enemy's point (5 m ahead); its sphere sits 2 m farther on, so the ray
  // meets it only beyond the point, at 6.5 m.
  GameObject* enemy = GameObject::Create("Enemy");
  enemy->transform()->SetPosition({0.f, 0.f, 5.f});
  auto* sphere = enemy->AddComponent<engine::SphereCollider>();
  sphere->SetRadius(0.5f);
  sphere->SetCenter({0.f, 0.f, 2.f});
  EXPECT_TRUE(Sees(*vision, enemy));
  GameObject* wall = Wall({0.f, 0.f, 6.f});
  EXPECT_FALSE(Sees(*vision, enemy));
  engine::DestroyImmediate(wall);
  // Off the ray: the eye looks at the point and the ray passes it by.
  sphere->SetCenter({2.f, 0.f, 2.f});
  EXPECT_FALSE(Sees(*vision, enemy));
}

}  // namespace
