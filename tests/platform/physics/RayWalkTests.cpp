// A ray walks the broadphase's boxes nearest first and stops looking past its nearest hit so far:
// whatever order the trees hold the objects in, the nearest hit is the nearest of every hit, and a
// swept sphere stops at the first thing it touches.

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/PhysicsLayers.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::GameObject;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
using engine::Vector3;
using physicstest::PhysicsTest;
namespace Layers = engine::Layers;
namespace LayerMasks = engine::LayerMasks;

namespace {

class RayWalkTest : public PhysicsTest {
 protected:
  // A capsule walker of a crowd, on the enemies' layer, carried by a kinematic body so that it
  // stays in the moving tree while it walks.
  static GameObject* Capsule(const std::string& name, const Vector3& position, float radius) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(Layers::kZombies);
    go->transform()->SetPosition(position);
    auto* capsule = go->AddComponent<engine::CapsuleCollider>();
    capsule->SetRadius(radius);
    capsule->SetHeight(2.f);
    go->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    return go;
  }
};

// A crowd of capsules that walks every frame among still boxes, balls and walls, and a weapon on
// the equipment layer beside each capsule: rays from inside the crowd and from outside it, over
// every layer and over the sight layers (which leave the weapons out and walk the copies of the
// trees once enough rays have paid for them), at full and at shortened reach.
TEST_F(RayWalkTest, TheNearestHitIsTheNearestOfEveryHitThroughACrowd) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> x(-15.f, 15.f), z(-15.f, 15.f), unit(-1.f, 1.f), size(0.3f, 1.5f);
  std::vector<GameObject*> crowd;
  for (int i = 0; i < 150; ++i) {
    crowd.push_back(Capsule("Walker", {x(random), 1.f, z(random)}, 0.2f + 0.3f * size(random) / 1.5f));
    GameObject* weapon = Box("Weapon", Vector3(0.4f, 0.f, 0.f), Vector3(0.2f, 0.2f, 0.8f), Layers::kUnitEquipment);
    weapon->transform()->SetParent(crowd.back()->transform(), false);
  }
  for (int i = 0; i < 60; ++i) {
    if (i % 3 == 0) {
      Ball("Ball", {x(random), size(random), z(random)}, size(random) / 2.f, Layers::kProps);
    } else {
      Box("Crate", {x(random), 1.f, z(random)}, Vector3(size(random), 2.f * size(random), size(random)),
          i % 3 == 1 ? Layers::kWalls : Layers::kDefault);
    }
  }
  Step(0.02f);
  int met = 0;
  for (int frame = 0; frame < 6; ++frame) {
    for (GameObject* walker : crowd) walker->transform()->Translate({0.2f * unit(random), 0.f, 0.2f * unit(random)});
    Step(0.02f);
    for (int ray = 0; ray < 40; ++ray) {
      // Half from a walker's middle, which the ray starts inside and so does not hit.
      Vector3 from = ray % 2 == 0 ? crowd[static_cast<std::size_t>(ray) % crowd.size()]->transform()->position()
                                  : Vector3(x(random), 0.2f + 1.6f * (unit(random) + 1.f) / 2.f, z(random));
      Vector3 direction(unit(random), 0.1f * unit(random), unit(random));
      const float reach = ray % 4 < 2 ? 40.f : 4.f;
      for (int mask : {LayerMasks::kAllLayers, LayerMasks::kUnitSight}) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " ray " << ray << " mask " << mask);
        const std::vector<RaycastHit> every =
            Physics::RaycastAll(from, direction, reach, mask, QueryTriggerInteraction::Collide);
        const std::optional<RaycastHit> nearest =
            Physics::Raycast(from, direction, reach, mask, QueryTriggerInteraction::Collide);
        ASSERT_EQ(nearest.has_value(), !every.empty());
        if (!nearest) continue;
        EXPECT_EQ(nearest->collider, every.front().collider);
        EXPECT_EQ(nearest->distance, every.front().distance);
        met += 1;
      }
    }
  }
  EXPECT_GT(met, 200);  // the rays met plenty
}

// Two targets on one line, the far one walked before the near one in Bullet's own order: the far
// one in the moving tree (walked first) and the near one at rest in the still tree, or both in
// one tree with the far one made first. The ray and the swept sphere stop at the near one, from
// either side of the pair's middle.
struct OrderCase {
  const char* name;
  bool nearMoves;
  bool farMoves;
};

class RayWalkOrderTest : public RayWalkTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(RayWalkOrderTest, TheNearTargetIsHitWhateverTheTreeOrder) {
  const OrderCase& c = GetParam();
  GameObject* far = Box("Far", {0.f, 1.f, 12.f}, Vector3(1.f), Layers::kProps);
  GameObject* near = Box("Near", {0.f, 1.f, 6.f}, Vector3(1.f), Layers::kProps);
  // Other bodies around, so that the trees have branches to choose between.
  for (int i = 0; i < 40; ++i) {
    Box("Filler", {3.f + static_cast<float>(i % 8), 1.f, static_cast<float>(i / 8) * 3.f}, Vector3(0.5f),
        Layers::kDefault);
  }
  for (int frame = 0; frame < 8; ++frame) {
    // Moved a little each frame, or left at rest long enough to join the still tree.
    const float wiggle = 0.01f * static_cast<float>(frame % 2);
    if (c.farMoves) far->transform()->SetPosition({wiggle, 1.f, 12.f});
    if (c.nearMoves) near->transform()->SetPosition({wiggle, 1.f, 6.f});
    Step(0.02f);
  }
  for (int mask : {LayerMasks::kAllLayers, LayerMasks::Of(Layers::kProps)}) {
    SCOPED_TRACE(mask);
    for (int query = 0; query < 12; ++query) {  // before and after the trees are copied
      auto ray = Physics::Raycast({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, 30.f, mask);
      ASSERT_TRUE(ray.has_value());
      EXPECT_EQ(ray->collider->gameObject(), near);
      EXPECT_NEAR(ray->distance, 5.5f, 1e-3f);
      auto back = Physics::Raycast({0.f, 1.f, 20.f}, {0.f, 0.f, -1.f}, 30.f, mask);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->collider->gameObject(), far);
      auto swept = Physics::SphereCast({0.f, 1.f, 0.f}, 0.3f, {0.f, 0.f, 1.f}, 30.f, mask);
      ASSERT_TRUE(swept.has_value());
      EXPECT_EQ(swept->collider->gameObject(), near);
      // Short of the near one: nothing, though the far one lies on the line.
      EXPECT_FALSE(Physics::Raycast({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, 5.4f, mask).has_value());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, RayWalkOrderTest,
                         ::testing::Values(OrderCase{"FarMovingNearStill", false, true},
                                           OrderCase{"BothMoving", true, true}, OrderCase{"BothStill", false, false},
                                           OrderCase{"NearMovingFarStill", true, false}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
