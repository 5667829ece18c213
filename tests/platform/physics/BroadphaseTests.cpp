// The broadphase skips branches of its trees that a query's mask leaves out, and the pair search
// of colliders nothing could meet; neither changes what queries find or which pairs meet.

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/PhysicsLayers.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::GameObject;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
using engine::Vector3;
using physicstest::Listener;
using physicstest::PhysicsTest;
namespace Layers = engine::Layers;
namespace LayerMasks = engine::LayerMasks;

namespace {

using Log = std::vector<std::string>;

class BroadphaseTest : public PhysicsTest {};

// RaycastAll over every layer walks all of Bullet's trees; cut down to a mask, it is what a query
// with that mask must find.
std::vector<RaycastHit> OnLayers(std::vector<RaycastHit> hits, int mask) {
  std::erase_if(
      hits, [mask](const RaycastHit& h) { return (LayerMasks::Of(h.collider->gameObject()->layer()) & mask) == 0; });
  return hits;
}

TEST_F(BroadphaseTest, MaskedRaysFindWhatTheWholeTreesHold) {
  LoadArena();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> x(-19.f, 19.f), y(0.f, 4.f), z(-14.f, 14.f), unit(-1.f, 1.f);
  const int layers[] = {Layers::kDefault, Layers::kZombies, Layers::kPlayer,
                        Layers::kProps,   Layers::kWalls,   Layers::kUnitEquipment};
  // Still boxes, moving boxes, and a trigger that moves with a kinematic body.
  std::vector<GameObject*> still, moving;
  for (int i = 0; i < 120; ++i) {
    int layer = layers[static_cast<std::size_t>(i) % std::size(layers)];
    GameObject* box = Box("Box", {x(random), y(random), z(random)}, Vector3(0.6f), layer);
    (i % 2 == 0 ? still : moving).push_back(box);
  }
  GameObject* carried = Box("Carried", {0.f, 1.f, 5.f}, Vector3(2.f));
  carried->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
  carried->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  const int masks[] = {LayerMasks::kLevelGeometry, LayerMasks::Of(Layers::kZombies), LayerMasks::kUnitSight,
                       LayerMasks::Of({Layers::kPlayer, Layers::kProps}), 0};
  int hits = 0;
  for (int frame = 0; frame < 8; ++frame) {
    // Half the moving boxes rest now and then, long enough to join the still tree.
    for (std::size_t i = 0; i < moving.size(); ++i) {
      if (i % 2 == 0 || frame % 4 < 2)
        moving[i]->transform()->Translate({0.3f * unit(random), 0.f, 0.3f * unit(random)});
    }
    // Still boxes of players and walls, which all turn walls between two rays of one frame: their
    // tree keeps its shape, not its layers.
    std::vector<GameObject*> turned;
    for (GameObject* box : still) {
      if (box->layer() == Layers::kPlayer || box->layer() == Layers::kWalls) turned.push_back(box);
    }
    carried->transform()->Translate({0.5f, 0.f, 0.f});
    Step();
    for (int ray = 0; ray < 60; ++ray) {
      if (ray == 30) {
        // Moves and layer changes made visible between two steps count as much.
        for (GameObject* box : moving) box->transform()->Translate({0.f, 0.f, 2.f});
        if (frame == 5) {
          for (GameObject* box : turned) box->SetLayer(Layers::kWalls);
        }
        Physics::SyncTransforms();
      }
      Vector3 from(x(random), y(random), z(random));
      Vector3 direction(unit(random), 0.2f * unit(random), unit(random));
      if (ray >= 30 && static_cast<std::size_t>(ray - 30) < turned.size()) {
        // Straight at a box that turned.
        direction = Vector3(1.f, 0.f, 0.f);
        from = turned[static_cast<std::size_t>(ray - 30)]->transform()->position() - direction * 3.f;
      }
      std::vector<RaycastHit> all =
          Physics::RaycastAll(from, direction, 30.f, LayerMasks::kAllLayers, QueryTriggerInteraction::Collide);
      for (int mask : masks) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " ray " << ray << " mask " << mask);
        std::vector<RaycastHit> expected = OnLayers(all, mask);
        std::vector<RaycastHit> found =
            Physics::RaycastAll(from, direction, 30.f, mask, QueryTriggerInteraction::Collide);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
          EXPECT_EQ(found[i].collider, expected[i].collider);
          EXPECT_EQ(found[i].distance, expected[i].distance);
        }
        auto nearest = Physics::Raycast(from, direction, 30.f, mask, QueryTriggerInteraction::Collide);
        ASSERT_EQ(nearest.has_value(), !expected.empty());
        if (nearest) {
          EXPECT_EQ(nearest->distance, expected.front().distance);
          hits += 1;
        }
      }
    }
  }
  EXPECT_GT(hits, 200);  // the rays met plenty
}

// A ray that ignores triggers skips the moving tree when only triggers there are on its layers:
// still triggers stay in that tree too, as Bullet updates their boxes at every step.
TEST_F(BroadphaseTest, RaysThatIgnoreTriggersFindTheMovingSolidsAmongMovingTriggers) {
  GameObject* zone = Box("Zone", {0.f, 1.f, 4.f}, Vector3(2.f));
  zone->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
  GameObject* crate = Box("Crate", {0.f, 1.f, 8.f}, Vector3(1.f), Layers::kProps);
  Box("Wall", {0.f, 1.f, 12.f}, {4.f, 4.f, 1.f}, Layers::kProps);
  std::vector<GameObject*> walkers;
  for (int i = 0; i < 6; ++i) {
    walkers.push_back(Box("Walker", {3.f * static_cast<float>(i) - 8.f, 1.f, 0.f}, Vector3(1.f), Layers::kZombies));
  }
  auto nearest = [](int mask, QueryTriggerInteraction triggers) {
    auto hit = Physics::Raycast({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, 20.f, mask, triggers);
    return hit ? hit->collider->gameObject()->name() : "nothing";
  };
  struct Case {
    const char* what;
    bool crateMoves;
    bool crateThere;  // on the ray, or moved aside
  } cases[] = {{"a moving crate", true, true}, {"a still crate", false, true}, {"the crate moved aside", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int frame = 0; frame < 4; ++frame) {
      for (GameObject* walker : walkers) walker->transform()->Translate({0.f, 0.f, 0.1f});
      float x = c.crateThere ? 0.f : 5.f;
      if (c.crateMoves) crate->transform()->SetPosition({x, 1.f, 8.f + 0.01f * static_cast<float>(frame % 2)});
      Step(0.02f);
      // More rays than a frame casts before it copies the moving tree.
      for (int ray = 0; ray < 12; ++ray) {
        const char* solid = c.crateThere ? "Crate" : "Wall";
        EXPECT_EQ(nearest(LayerMasks::kLevelGeometry, QueryTriggerInteraction::Collide), "Zone");
        EXPECT_EQ(nearest(LayerMasks::kLevelGeometry, QueryTriggerInteraction::Ignore), solid);
        // The trigger off the mask: the moving tree holds nothing else the mask counts.
        EXPECT_EQ(nearest(LayerMasks::Of(Layers::kProps), QueryTriggerInteraction::Collide), solid);
        EXPECT_EQ(nearest(LayerMasks::Of(Layers::kProps), QueryTriggerInteraction::Ignore), solid);
      }
    }
  }
}

// A dynamic ball is dropped on a collider moved while the world held nothing that could meet it.
TEST_F(BroadphaseTest, AColliderMovedWhileNothingCouldMeetItIsMetLater) {
  GameObject* floor = Box("Floor", {0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f});
  GameObject* shelf = Box("Shelf", {0.f, 0.5f, 0.f});
  floor->AddComponent<Listener>(&calls(), "floor");
  shelf->AddComponent<Listener>(&calls(), "shelf");
  Step(0.02f);
  shelf->transform()->SetPosition({10.f, 0.5f, 0.f});
  Step(0.02f);
  GameObject* ball = Ball("Ball", {10.f, 3.f, 0.f});
  ball->AddComponent<engine::Rigidbody>();
  StepFrames(100, 0.02f);
  EXPECT_EQ(calls(), (Log{"shelf collision Ball"}));
  EXPECT_NEAR(ball->transform()->position().y, 1.5f, 0.05f);
}

// A trigger made where a controller was moved while the world held no trigger and no dynamic body.
TEST_F(BroadphaseTest, AControllerMovedWhileNothingCouldMeetItEntersATriggerMadeLater) {
  Box("Floor", {0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f});
  engine::CharacterController* walker = Walker({0.f, 0.f, 0.f});
  Step(0.02f);
  walker->Move({6.f, 0.f, 0.f});
  Step(0.02f);
  GameObject* zone = Box("Zone", {6.f, 1.f, 0.f}, Vector3(2.f));
  zone->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
  zone->AddComponent<Listener>(&calls(), "zone");
  Step(0.02f);
  EXPECT_EQ(calls(), (Log{"zone enter Walker"}));
}

// A trigger that moves with a kinematic body, standing still, meets what code moves into it.
TEST_F(BroadphaseTest, AColliderMovedIntoAStillMovingTriggerEntersIt) {
  GameObject* sensor = Box("Sensor", {5.f, 1.f, 0.f}, Vector3(2.f));
  sensor->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
  sensor->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  sensor->AddComponent<Listener>(&calls(), "sensor");
  GameObject* crate = Box("Crate", {0.f, 1.f, 0.f});
  StepFrames(3, 0.02f);
  crate->transform()->SetPosition({5.f, 1.f, 0.f});
  Step(0.02f);
  EXPECT_EQ(calls(), (Log{"sensor enter Crate"}));
}

}  // namespace
