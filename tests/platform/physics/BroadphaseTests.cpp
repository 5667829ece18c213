// The broadphase skips branches of its trees that a query's mask leaves out, and the pair search
// of colliders nothing could meet; neither changes what queries find or which pairs meet.

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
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

class BroadphaseTest : public PhysicsTest {
 public:
  // For the scene helper below.
  using PhysicsTest::Box;
  using PhysicsTest::LoadArena;
  using PhysicsTest::Step;
};

// RaycastAll over every layer walks all of Bullet's trees; cut down to a mask, it is what a query
// with that mask must find.
std::vector<RaycastHit> OnLayers(std::vector<RaycastHit> hits, int mask) {
  std::erase_if(
      hits, [mask](const RaycastHit& h) { return (LayerMasks::Of(h.collider->gameObject()->layer()) & mask) == 0; });
  return hits;
}

// Boxes on many layers, still and moving, and a trigger carried by a kinematic body, for 8 frames
// of moves and layer changes that reshape the trees: `query` runs 60 times a frame from a random
// point in a random direction, its first 30 before and the rest after a change made visible in
// the middle of the frame (the first of those aimed straight at a box that turned walls).
class ChurningTrees {
 public:
  using Query = std::function<void(int frame, int query, const Vector3& from, const Vector3& direction)>;

  explicit ChurningTrees(BroadphaseTest& test) : _test(test) {
    test.LoadArena();
    const int layers[] = {Layers::kDefault, Layers::kZombies, Layers::kPlayer,
                          Layers::kProps,   Layers::kWalls,   Layers::kUnitEquipment};
    for (int i = 0; i < 120; ++i) {
      int layer = layers[static_cast<std::size_t>(i) % std::size(layers)];
      GameObject* box = test.Box("Box", {_x(_random), _y(_random), _z(_random)}, Vector3(0.6f), layer);
      (i % 2 == 0 ? _still : _moving).push_back(box);
    }
    _carried = test.Box("Carried", {0.f, 1.f, 5.f}, Vector3(2.f));
    _carried->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
    _carried->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  }

  void Run(const Query& query) {
    for (int frame = 0; frame < 8; ++frame) {
      // Half the moving boxes rest now and then, long enough to join the still tree.
      for (std::size_t i = 0; i < _moving.size(); ++i) {
        if (i % 2 == 0 || frame % 4 < 2)
          _moving[i]->transform()->Translate({0.3f * _unit(_random), 0.f, 0.3f * _unit(_random)});
      }
      // Still boxes of players and walls, which all turn walls between two queries of one frame:
      // their tree keeps its shape, not its layers.
      std::vector<GameObject*> turned;
      for (GameObject* box : _still) {
        if (box->layer() == Layers::kPlayer || box->layer() == Layers::kWalls) turned.push_back(box);
      }
      _carried->transform()->Translate({0.5f, 0.f, 0.f});
      _test.Step();
      for (int q = 0; q < 60; ++q) {
        if (q == 30) {
          // Moves and layer changes made visible between two steps count as much.
          for (GameObject* box : _moving) box->transform()->Translate({0.f, 0.f, 2.f});
          if (frame == 5) {
            for (GameObject* box : turned) box->SetLayer(Layers::kWalls);
          }
          Physics::SyncTransforms();
        }
        Vector3 from(_x(_random), _y(_random), _z(_random));
        Vector3 direction(_unit(_random), 0.2f * _unit(_random), _unit(_random));
        if (q >= 30 && static_cast<std::size_t>(q - 30) < turned.size()) {
          // Straight at a box that turned.
          direction = Vector3(1.f, 0.f, 0.f);
          from = turned[static_cast<std::size_t>(q - 30)]->transform()->position() - direction * 3.f;
        }
        query(frame, q, from, direction);
      }
    }
  }

  // The masks the queries are cut down to.
  static constexpr int kMasks[] = {LayerMasks::kLevelGeometry, LayerMasks::Of(Layers::kZombies), LayerMasks::kUnitSight,
                                   LayerMasks::Of({Layers::kPlayer, Layers::kProps}), 0};

 private:
  BroadphaseTest& _test;
  std::mt19937 _random{3};
  std::uniform_real_distribution<float> _x{-19.f, 19.f}, _y{0.f, 4.f}, _z{-14.f, 14.f}, _unit{-1.f, 1.f};
  std::vector<GameObject*> _still, _moving;
  GameObject* _carried = nullptr;
};

TEST_F(BroadphaseTest, MaskedRaysFindWhatTheWholeTreesHold) {
  ChurningTrees trees(*this);
  int hits = 0;
  trees.Run([&](int frame, int ray, const Vector3& from, const Vector3& direction) {
    std::vector<RaycastHit> all =
        Physics::RaycastAll(from, direction, 30.f, LayerMasks::kAllLayers, QueryTriggerInteraction::Collide);
    {
      // Over every layer the nearest ray walks the trees themselves, cutting its reach as it goes.
      SCOPED_TRACE(::testing::Message() << "frame " << frame << " ray " << ray << " every layer");
      auto nearest = Physics::Raycast(from, direction, 30.f, LayerMasks::kAllLayers, QueryTriggerInteraction::Collide);
      ASSERT_EQ(nearest.has_value(), !all.empty());
      if (nearest) {
        EXPECT_EQ(nearest->distance, all.front().distance);
      }
    }
    for (int mask : ChurningTrees::kMasks) {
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
  });
  EXPECT_GT(hits, 200);  // the rays met plenty
}

// An overlap over every layer, cut down to a mask, is what an overlap with that mask must find,
// triggers counted or not.
TEST_F(BroadphaseTest, MaskedOverlapsFindWhatTheWholeTreesHold) {
  ChurningTrees trees(*this);
  int found = 0;
  trees.Run([&](int frame, int query, const Vector3& from, const Vector3& direction) {
    const Vector3 center = from + direction;
    const float radius = 0.5f + std::abs(direction.x) * 2.5f;
    for (QueryTriggerInteraction triggers : {QueryTriggerInteraction::Collide, QueryTriggerInteraction::Ignore}) {
      std::vector<engine::Collider*> all = Physics::OverlapSphere(center, radius, LayerMasks::kAllLayers, triggers);
      for (int mask : ChurningTrees::kMasks) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " overlap " << query << " mask " << mask
                                          << (triggers == QueryTriggerInteraction::Ignore ? " without triggers" : ""));
        std::vector<engine::Collider*> expected = all;
        std::erase_if(expected, [mask](const engine::Collider* c) {
          return (LayerMasks::Of(c->gameObject()->layer()) & mask) == 0;
        });
        EXPECT_EQ(Physics::OverlapSphere(center, radius, mask, triggers), expected);
        found += static_cast<int>(expected.size());
      }
    }
  });
  EXPECT_GT(found, 200);  // the overlaps met plenty
}

// An overlap on layers that hold a few objects among a crowd on others: a kinematic body with
// children on two of its layers is found once for each child in reach, an object that changed its
// layer is found under its new layer alone, and a destroyed one is found no more.
TEST_F(BroadphaseTest, OverlapsOnSparseLayersFollowTheObjectsOnThem) {
  for (int i = 0; i < 60; ++i) {
    Box("Walker", {0.5f * static_cast<float>(i % 10), 1.f, 0.5f * static_cast<float>(i / 10)}, Vector3(0.4f),
        Layers::kZombies);
  }
  GameObject* rig = GameObject::Create("Rig");
  rig->transform()->SetPosition({1.f, 1.f, 1.f});
  rig->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  for (auto [name, layer, x] :
       {std::tuple{"Torso", Layers::kPlayer, 0.f}, std::tuple{"Shield", Layers::kProps, 0.5f}}) {
    GameObject* part = GameObject::Create(name, rig->transform());
    part->SetLayer(layer);
    part->transform()->SetLocalPosition({x, 0.f, 0.f});
    part->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.3f));
  }
  GameObject* crate = Box("Crate", {2.f, 1.f, 1.f}, Vector3(0.4f), Layers::kProps);
  Step(0.02f);
  auto names = [](int mask) {
    std::vector<std::string> found;
    for (engine::Collider* c : Physics::OverlapSphere({1.5f, 1.f, 1.f}, 1.f, mask)) {
      found.push_back(c->gameObject()->name());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const int player = LayerMasks::Of(Layers::kPlayer), props = LayerMasks::Of(Layers::kProps);
  EXPECT_EQ(names(player | props), (Log{"Crate", "Shield", "Torso"}));
  EXPECT_EQ(names(player), (Log{"Torso"}));
  EXPECT_EQ(names(props), (Log{"Crate", "Shield"}));
  // Many queries, past the ones before the trees are copied.
  Log walkers = names(LayerMasks::kAllLayers);
  std::erase_if(walkers, [](const std::string& name) { return name != "Walker"; });
  ASSERT_FALSE(walkers.empty());
  for (int query = 0; query < 12; ++query) EXPECT_EQ(names(LayerMasks::Of(Layers::kZombies)), walkers);

  crate->SetLayer(Layers::kPlayer);
  Physics::SyncTransforms();
  EXPECT_EQ(names(player), (Log{"Crate", "Torso"}));
  EXPECT_EQ(names(props), (Log{"Shield"}));
  engine::DestroyImmediate(crate);
  rig->transform()->Find("Shield")->gameObject()->SetLayer(Layers::kPlayer);
  Physics::SyncTransforms();
  EXPECT_EQ(names(player), (Log{"Shield", "Torso"}));
  EXPECT_TRUE(names(props).empty());
  engine::DestroyImmediate(rig);
  EXPECT_TRUE(names(player | props).empty());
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

// A collider at rest long enough to be in the still tree moves while nothing could meet it: it moves
// within that tree, and queries and a body dropped on it later find it where it went.
TEST_F(BroadphaseTest, AColliderMovedFromRestWhileNothingCouldMeetItIsFoundAndMetWhereItWent) {
  GameObject* floor = Box("Floor", {0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f});
  GameObject* shelf = Box("Shelf", {0.f, 0.5f, 0.f}, Vector3(1.f), Layers::kProps);
  floor->AddComponent<Listener>(&calls(), "floor");
  shelf->AddComponent<Listener>(&calls(), "shelf");
  StepFrames(10, 0.02f);
  shelf->transform()->SetPosition({10.f, 0.5f, 0.f});
  Step(0.02f);
  for (int mask : {LayerMasks::kAllLayers, LayerMasks::Of(Layers::kProps)}) {
    SCOPED_TRACE(mask);
    for (int query = 0; query < 12; ++query) {  // before and after the trees are copied
      auto down = Physics::Raycast({10.f, 5.f, 0.f}, {0.f, -1.f, 0.f}, 10.f, mask);
      ASSERT_TRUE(down.has_value());
      EXPECT_EQ(down->collider->gameObject(), shelf);
      EXPECT_FALSE(Physics::Raycast({0.f, 5.f, 0.f}, {0.f, -1.f, 0.f}, 4.4f, mask).has_value());
      EXPECT_EQ(Physics::OverlapSphere({10.f, 0.5f, 0.f}, 0.2f, mask),
                std::vector<engine::Collider*>{shelf->GetComponent<engine::Collider>()});
      EXPECT_TRUE(Physics::OverlapSphere({0.f, 0.5f, 0.f}, 0.2f, mask).empty());
    }
  }
  GameObject* ball = Ball("Ball", {10.f, 3.f, 0.f});
  ball->AddComponent<engine::Rigidbody>();
  StepFrames(100, 0.02f);
  EXPECT_EQ(calls(), (Log{"shelf collision Ball"}));
  EXPECT_NEAR(ball->transform()->position().y, 1.5f, 0.05f);
}

// A unit's hit box (a collider on a child of what moves) walks among many still colliders of its
// layer while nothing can pair with it: by steps that stay inside its leaf in the still tree and
// steps that leave it, by turns, while a dynamic body is in the world and after it is gone. After
// each move, queries over every layer and over its layer alone (walking the trees or their copies)
// find it where it now is, once the move is synchronised and after the next step, and no longer
// where it was.
struct Walk {
  const char* name;
  Vector3 to;  // the walker's feet
  float yaw;   // degrees
  int ball;    // +1: a dynamic ball comes before the move, -1: it goes, 0: neither
};

TEST_F(BroadphaseTest, AHitBoxWalkingAmongStillCollidersIsFoundWhereItIsAfterEveryMove) {
  Box("Floor", {0.f, -0.5f, 0.f}, {80.f, 1.f, 80.f});
  for (int i = 0; i < 40; ++i) {
    Box("Still" + std::to_string(i), {-30.f + 1.5f * static_cast<float>(i), 0.5f, 25.f}, Vector3(1.f),
        Layers::kZombies);
  }
  GameObject* walker = GameObject::Create("Walker");
  GameObject* hitBox = GameObject::Create("HitBox", walker->transform());
  hitBox->SetLayer(Layers::kZombies);
  hitBox->transform()->SetLocalPosition({0.f, 0.9f, 0.f});
  hitBox->AddComponent<engine::BoxCollider>()->SetSize({0.6f, 1.8f, 0.3f});
  StepFrames(10, 0.02f);  // all in the still tree

  const Walk walks[] = {
      {"a short step", {0.1f, 0.f, 0.f}, 0.f, 0},
      {"another short step", {0.2f, 0.f, 0.05f}, 0.f, 0},
      {"a turn on the spot", {0.2f, 0.f, 0.05f}, 90.f, 0},
      {"a step out of its leaf", {1.2f, 0.f, 0.f}, 90.f, 0},
      {"a jump across the yard", {-12.f, 0.f, 8.f}, 30.f, 0},
      {"a short step back", {-11.9f, 0.f, 8.f}, 30.f, 0},
      {"a far step while a ball is there", {6.f, 0.f, -6.f}, 0.f, +1},
      {"back near where it was, the ball gone", {-11.8f, 0.f, 8.f}, 30.f, -1},
      {"a short step on", {-11.7f, 0.f, 8.f}, 30.f, 0},
  };
  GameObject* ball = nullptr;
  Vector3 was = hitBox->transform()->position();
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    if (walk.ball > 0) {
      ball = Ball("Ball", {20.f, 0.5f, 20.f});
      ball->AddComponent<engine::Rigidbody>();
      Step(0.02f);
    } else if (walk.ball < 0) {
      engine::DestroyImmediate(ball);
      ball = nullptr;
    }
    walker->transform()->SetPositionAndRotation(walk.to, engine::math::Euler(0.f, walk.yaw, 0.f));
    Physics::SyncTransforms();
    const Vector3 at = hitBox->transform()->position();
    auto* box = hitBox->GetComponent<engine::Collider>();
    for (int step = 0; step < 2; ++step) {
      for (int mask : {LayerMasks::kAllLayers, LayerMasks::Of(Layers::kZombies)}) {
        SCOPED_TRACE(testing::Message() << "step " << step << ", mask " << mask);
        for (int query = 0; query < 10; ++query) {  // before and after the trees are copied
          auto down = Physics::Raycast(at + Vector3(0.f, 3.f, 0.f), {0.f, -1.f, 0.f}, 10.f, mask);
          ASSERT_TRUE(down.has_value());
          EXPECT_EQ(down->collider, box);
          EXPECT_EQ(Physics::OverlapSphere(at, 0.1f, mask), std::vector<engine::Collider*>{box});
          if (glm::length(was - at) > 1.f) {
            EXPECT_TRUE(Physics::OverlapSphere(was, 0.1f, mask).empty());
          }
        }
      }
      Step(0.02f);
    }
    was = at;
  }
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
