// A unit's sight among a crowd: an eye sees an enemy when, for one of the enemy's colliders inside
// the eye's opening and distance, the first thing the sight ray meets is that collider. The ray
// walk may meet the crowd's boxes in any order; the answer is the one the whole list of hits along
// each ray gives.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/UnitVision.h"

namespace {

using engine::GameObject;
using engine::Vector3;

// What the eye must answer, from every hit along each of its rays.
bool SeenByEveryHit(const UniUnit::UnitEye& eye, const GameObject& enemy) {
  const Vector3 from = eye.transform()->position();
  Vector3 forward = eye.transform()->forward();
  forward.y = 0.f;
  for (engine::Collider* collider : enemy.GetComponentsInChildren<engine::Collider>()) {
    const Vector3 direction = collider->transform()->position() - from;
    const float distance = glm::length(direction);
    const Vector3 flat{direction.x, 0.f, direction.z};
    if (engine::math::Angle(forward, flat) > eye.viewAngle / 2.f || distance > eye.viewDistance) continue;
    const std::vector<engine::RaycastHit> hits =
        engine::Physics::RaycastAll(from, direction / distance, eye.viewDistance, eye.rayMask());
    if (!hits.empty() && hits.front().collider->transform() == collider->transform()) return true;
  }
  return false;
}

enum class Seen { Always, Never, Sometimes };

struct CrowdCase {
  const char* name;
  int walkers;      // capsules between and around the eye and the enemy
  bool wall;        // a wall across the enemy's body
  bool armOutside;  // the enemy's arm reaches outside the eye's opening
  float viewAngle;  // full opening, degrees
  float viewDistance;
  Seen seen;  // Sometimes: the crowd hides the enemy now and then, and leaves it in sight now and then
};

class SightCrowdTest : public testsupport::EngineTest, public ::testing::WithParamInterface<CrowdCase> {};

// Each scene is stepped through several frames of a walking crowd; the eye's answer is checked
// against every hit at each frame, and the scenes are built so that both answers occur.
TEST_P(SightCrowdTest, TheEyeAnswersAsTheNearestOfEveryHitWould) {
  const CrowdCase& c = GetParam();
  std::mt19937 random(5);
  std::uniform_real_distribution<float> x(-4.f, 4.f), z(1.f, 12.f), step(-0.3f, 0.3f);

  GameObject* unit = GameObject::Create("Unit");
  unit->SetLayer(engine::Layers::kZombies);
  unit->transform()->SetPosition({0.f, 1.f, 0.f});
  unit->AddComponent<engine::CapsuleCollider>();
  GameObject* head = GameObject::Create("Head", unit->transform());
  head->transform()->SetLocalPosition({0.f, 0.5f, 0.f});
  head->AddComponent<UniUnit::UnitEye>();
  auto* vision = unit->AddComponent<UniUnit::UnitVision>();
  vision->Init(c.viewDistance, c.viewAngle);
  ASSERT_EQ(vision->eyes().size(), 1u);
  const UniUnit::UnitEye& eye = *vision->eyes()[0];

  // The enemy: a body, a head above it and an arm to its side, each with a collider of its own.
  GameObject* enemy = GameObject::Create("Enemy");
  enemy->SetLayer(engine::Layers::kPlayer);
  enemy->transform()->SetPosition({0.f, 1.f, 9.f});
  enemy->AddComponent<engine::CapsuleCollider>();
  for (auto [name, at] : {std::pair{"EnemyHead", Vector3(0.f, 1.2f, 0.f)},
                          std::pair{"Arm", Vector3(c.armOutside ? 9.5f : 2.2f, 0.3f, 0.f)}}) {
    GameObject* part = GameObject::Create(name, enemy->transform());
    part->SetLayer(engine::Layers::kPlayer);
    part->transform()->SetLocalPosition(at);
    part->AddComponent<engine::SphereCollider>()->SetRadius(0.25f);
  }
  if (c.wall) {
    GameObject* wall = GameObject::Create("Wall");
    wall->SetLayer(engine::Layers::kWalls);
    wall->transform()->SetPosition({0.f, 1.f, 7.f});
    wall->AddComponent<engine::BoxCollider>()->SetSize({3.f, 4.f, 0.3f});
  }
  std::vector<GameObject*> crowd;
  for (int i = 0; i < c.walkers; ++i) {
    GameObject* walker = GameObject::Create("Walker");
    walker->SetLayer(engine::Layers::kZombies);
    walker->transform()->SetPosition({x(random), 1.f, z(random)});
    walker->AddComponent<engine::CapsuleCollider>()->SetRadius(0.3f);
    walker->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    // The walker's weapon, on the equipment layer that sight looks through.
    GameObject* weapon = GameObject::Create("Weapon", walker->transform());
    weapon->SetLayer(engine::Layers::kUnitEquipment);
    weapon->transform()->SetLocalPosition({0.4f, 0.f, 0.3f});
    weapon->AddComponent<engine::BoxCollider>()->SetSize({0.1f, 0.1f, 0.9f});
    crowd.push_back(walker);
  }
  int seen = 0, hidden = 0;
  for (int frame = 0; frame < 30; ++frame) {
    for (GameObject* walker : crowd) walker->transform()->Translate({step(random), 0.f, step(random)});
    // More sight checks a frame than the broadphase takes before it copies its trees.
    for (int check = 0; check < 10; ++check) {
      engine::Physics::SyncTransforms();
      const bool expected = SeenByEveryHit(eye, *enemy);
      SCOPED_TRACE(::testing::Message() << "frame " << frame << " check " << check);
      ASSERT_EQ(vision->IsSeeEnemy(enemy), expected);
      (expected ? seen : hidden) += 1;
    }
  }
  EXPECT_EQ(seen > 0, c.seen != Seen::Never);
  EXPECT_EQ(hidden > 0, c.seen != Seen::Always);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SightCrowdTest,
    ::testing::Values(CrowdCase{"OpenGround", 0, false, false, 90.f, 15.f, Seen::Always},
                      CrowdCase{"ThroughACrowd", 40, false, false, 90.f, 15.f, Seen::Sometimes},
                      CrowdCase{"ThroughADenseCrowd", 120, false, false, 120.f, 15.f, Seen::Sometimes},
                      CrowdCase{"BodyBehindAWallArmBeside", 40, true, false, 90.f, 15.f, Seen::Sometimes},
                      CrowdCase{"BodyBehindAWallArmOutsideTheOpening", 40, true, true, 60.f, 15.f, Seen::Never},
                      CrowdCase{"BeyondTheViewDistance", 40, false, false, 90.f, 8.f, Seen::Never}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
