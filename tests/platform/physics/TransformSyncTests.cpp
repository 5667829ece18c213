// Transforms moved by code reach the physics world at the next step, through every kind of
// hierarchy edit, and bodies whose transforms did not move are left as the simulation has them.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/BulletWorld.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::GameObject;
using engine::Physics;
using engine::Transform;
using engine::Vector3;
using physicstest::PhysicsTest;

namespace {

// What a ray straight down through (x, z) hits first.
std::string Below(float x, float z) {
  auto hit = Physics::Raycast(Vector3(x, 20.f, z), Vector3(0.f, -1.f, 0.f), 40.f);
  return hit ? hit->collider->gameObject()->name() : "nothing";
}

class TransformSyncTest : public PhysicsTest {
 public:
  // A cart at the origin carrying a crate (a 1 m box on a child), a post at x 5, and a kinematic
  // rig at x -5 whose body is a seat and a flag (children, at z 0 and z 3).
  struct Scene {
    Transform* cart;
    Transform* crate;
    Transform* post;
    Transform* rig;
    Transform* flag;
  };
  static Scene Build() {
    Scene s;
    s.cart = GameObject::Create("Cart")->transform();
    s.crate = GameObject::Create("Crate", s.cart)->transform();
    s.crate->SetLocalPosition({0.f, 0.5f, 0.f});
    s.crate->gameObject()->AddComponent<engine::BoxCollider>();
    s.post = Box("Post", {5.f, 0.5f, 0.f})->transform();
    GameObject* rig = GameObject::Create("Rig");
    rig->transform()->SetPosition({-5.f, 0.f, 0.f});
    rig->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    GameObject* seat = GameObject::Create("Seat", rig->transform());
    seat->transform()->SetLocalPosition({0.f, 0.5f, 0.f});
    seat->AddComponent<engine::BoxCollider>();
    GameObject* flag = GameObject::Create("Flag", rig->transform());
    flag->transform()->SetLocalPosition({0.f, 0.5f, 3.f});
    flag->AddComponent<engine::BoxCollider>();
    s.rig = rig->transform();
    s.flag = flag->transform();
    return s;
  }
};

struct Move {
  const char* name;
  std::function<void(TransformSyncTest::Scene&)> apply;
  // Rays down through these points and the names they find, after the move.
  std::vector<std::pair<std::pair<float, float>, std::string>> below;
};

TEST_F(TransformSyncTest, WhatCodeMovesIsHitWhereItNowIs) {
  using S = TransformSyncTest::Scene;
  const std::vector<Move> moves = {
      {"the cart carries its crate",
       [](S& s) {
         s.cart->SetPosition({0.f, 0.f, 8.f});
       },
       {{{0.f, 0.f}, "nothing"}, {{0.f, 8.f}, "Crate"}, {{5.f, 0.f}, "Post"}}},
      {"the crate moves on the cart",
       [](S& s) {
         s.crate->SetLocalPosition({2.f, 0.5f, 0.f});
       },
       {{{0.f, 0.f}, "nothing"}, {{2.f, 0.f}, "Crate"}}},
      {"the cart turns its crate round",
       [](S& s) {
         s.crate->SetLocalPosition({2.f, 0.5f, 0.f});
         Physics::SyncTransforms();
         s.cart->SetEulerAngles({0.f, 90.f, 0.f});  // local x now points along world -z
       },
       {{{2.f, 0.f}, "nothing"}, {{0.f, -2.f}, "Crate"}}},
      {"the cart grows its crate",
       [](S& s) {
         s.cart->SetLocalScale({3.f, 3.f, 3.f});
       },
       {{{1.2f, 0.f}, "Crate"}, {{0.f, 1.2f}, "Crate"}}},
      {"the crate changes carts, keeping its place on it",
       [](S& s) { s.crate->SetParent(s.post, false); },
       {{{0.f, 0.f}, "nothing"}, {{5.f, 0.f}, "Crate"}}},
      {"the cart moves while switched off",
       [](S& s) {
         s.cart->gameObject()->SetActive(false);
         s.cart->SetPosition({0.f, 0.f, -6.f});
         s.cart->gameObject()->SetActive(true);
       },
       {{{0.f, 0.f}, "nothing"}, {{0.f, -6.f}, "Crate"}}},
      {"the rig moves its body",
       [](S& s) {
         s.rig->SetPosition({-5.f, 0.f, 10.f});
       },
       {{{-5.f, 0.f}, "nothing"}, {{-5.f, 10.f}, "Seat"}, {{-5.f, 13.f}, "Flag"}}},
      {"the flag moves on the rig",
       [](S& s) {
         s.flag->SetLocalPosition({0.f, 0.5f, -3.f});
       },
       {{{-5.f, 3.f}, "nothing"}, {{-5.f, -3.f}, "Flag"}, {{-5.f, 0.f}, "Seat"}}},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    Scene scene = Build();
    Step();
    ASSERT_EQ(Below(0.f, 0.f), "Crate");
    ASSERT_EQ(Below(-5.f, 3.f), "Flag");
    move.apply(scene);
    Step();
    for (const auto& [at, name] : move.below)
      EXPECT_EQ(Below(at.first, at.second), name) << at.first << ", " << at.second;
    for (Transform* root : {scene.cart, scene.post, scene.rig}) engine::DestroyImmediate(root->gameObject());
  }
}

TEST_F(TransformSyncTest, ABodyNothingMovedStaysWhereTheSimulationHasIt) {
  Scene scene = Build();
  Step();
  // The simulation alone moves the rig 10 m north; its transform stays where it was.
  btRigidBody* rig =
      engine::PhysicsWorld::Peek()->bullet().NativeBody(*scene.rig->gameObject()->GetComponent<engine::Rigidbody>());
  ASSERT_NE(rig, nullptr);
  btTransform moved = rig->getWorldTransform();
  moved.setOrigin(moved.getOrigin() + btVector3(0.f, 0.f, 10.f));
  rig->setWorldTransform(moved);
  engine::PhysicsWorld::Peek()->bullet().dynamics().updateSingleAabb(rig);
  // Other bodies moving, and steps going by, leave it there.
  scene.cart->SetPosition({0.f, 0.f, 4.f});
  Step();
  Step();
  EXPECT_EQ(Below(-5.f, 0.f), "nothing");
  EXPECT_EQ(Below(-5.f, 10.f), "Seat");
  EXPECT_EQ(Below(0.f, 4.f), "Crate");
  // A move of its own puts it where its transform says.
  scene.rig->SetPosition({-5.f, 0.f, 1.f});
  Step();
  EXPECT_EQ(Below(-5.f, 1.f), "Seat");
  EXPECT_EQ(Below(-5.f, 4.f), "Flag");
  EXPECT_EQ(Below(-5.f, 10.f), "nothing");
}

// A collider four levels down a unit that walks in a world, as the units are built: world / unit
// / scripts / skin / body, with a long box off its object's origin, and a twin of that box at the
// top of the scene that is put where the transforms say the body is before each step. After every
// step the box must be where its twin is, whatever changed in the hierarchy between steps.
class DeepColliderTest : public PhysicsTest {
 public:
  struct Unit {
    Transform* world;
    Transform* unit;
    Transform* scripts;
    Transform* skin;
    Transform* body;
    Transform* other;  // a second unit in the same world
    engine::BoxCollider* box;
    engine::BoxCollider* twin;
  };
  static engine::BoxCollider* LongBox(GameObject* on) {
    auto* box = on->AddComponent<engine::BoxCollider>();
    box->SetSize({0.5f, 1.f, 3.f});
    box->SetCenter({0.f, 0.5f, 1.f});
    return box;
  }
  // The unit's pieces below `unit`, from the top down.
  static GameObject* Fill(GameObject* unit) {
    GameObject* scripts = GameObject::Create("Scripts", unit->transform());
    scripts->transform()->SetLocalPosition({0.f, 0.2f, 0.f});
    GameObject* skin = GameObject::Create("Skin", scripts->transform());
    skin->transform()->SetLocalPosition({0.3f, 0.f, 0.f});
    GameObject* body = GameObject::Create("Body", skin->transform());
    body->transform()->SetLocalPosition({0.f, 0.1f, 0.5f});
    LongBox(body);
    return unit;
  }
  // The unit made in place, or cloned from a template of it.
  static Unit Build(bool fromTemplate) {
    Unit u;
    u.world = GameObject::Create("World")->transform();
    u.world->SetPosition({1.f, 0.f, 2.f});
    GameObject* unit = nullptr;
    if (fromTemplate) {
      GameObject* made = Fill(GameObject::CreateTemplate("Unit"));
      unit = engine::Instantiate(made, u.world);
      engine::DestroyImmediate(made);
    } else {
      unit = Fill(GameObject::Create("Unit", u.world));
    }
    u.unit = unit->transform();
    u.scripts = u.unit->Find("Scripts");
    u.skin = u.scripts->Find("Skin");
    u.body = u.skin->Find("Body");
    u.box = u.body->gameObject()->GetComponent<engine::BoxCollider>();
    u.other = GameObject::Create("Other", u.world)->transform();
    u.other->SetLocalPosition({-4.f, 0.f, 0.f});
    u.twin = LongBox(GameObject::Create("Twin"));
    return u;
  }
  static void PlaceTwin(const Unit& u) {
    Transform* twin = u.twin->transform();
    twin->SetPositionAndRotation(u.body->position(), u.body->rotation());
    twin->SetLocalScale(u.body->lossyScale());
  }
  static std::optional<engine::Bounds> BoundsOf(const engine::Collider& c) {
    return engine::PhysicsWorld::Peek()->bullet().BoundsOf(c);
  }
};

struct Frames {
  const char* name;
  // Each is one frame's edits, a step after each.
  std::vector<std::function<void(DeepColliderTest::Unit&)>> frames;
};

TEST_F(DeepColliderTest, ADeepColliderIsWhereItsTransformsPutItAfterEveryStep) {
  using U = DeepColliderTest::Unit;
  auto walk = [](U& u) { u.unit->Translate({0.25f, 0.f, 0.1f}); };
  const std::vector<Frames> cases = {
      {"the unit walks", {walk, walk, walk}},
      {"the unit turns as it walks",
       {[&](U& u) {
          walk(u);
          u.unit->SetEulerAngles({0.f, 90.f, 0.f});
        },
        walk}},
      {"the world moves, then the unit walks on",
       {[](U& u) {
          u.world->SetPosition({-3.f, 1.f, 0.f});
        },
        walk, walk}},
      {"the world and the unit move in one frame",
       {[&](U& u) {
          walk(u);
          u.world->SetPosition({0.f, 0.f, -5.f});
        },
        walk}},
      {"the scripts turn inside the walking unit",
       {[&](U& u) {
          walk(u);
          u.scripts->SetLocalEulerAngles({0.f, 90.f, 0.f});
        },
        walk}},
      {"the scripts turn while the unit stands",
       {[](U& u) {
          u.scripts->SetLocalEulerAngles({0.f, -90.f, 0.f});
        },
        walk}},
      {"the collider's own object moves on the unit",
       {[](U& u) {
          u.body->SetLocalPosition({0.f, 0.f, -1.f});
        },
        walk,
        [](U& u) {
          u.body->SetLocalEulerAngles({0.f, 90.f, 0.f});
        }}},
      {"the skin moves to the other unit, keeping its local pose",
       {[](U& u) { u.skin->SetParent(u.other, false); },
        [](U& u) {
          u.other->Translate({0.f, 0.f, 2.f});
        },
        walk}},
      {"the collider's object moves up to the scripts, keeping its local pose",
       {[](U& u) { u.body->SetParent(u.scripts, false); }, walk}},
      {"the unit goes under the other unit",
       {[](U& u) { u.unit->SetParent(u.other, false); },
        [](U& u) {
          u.other->Translate({0.f, 0.f, 2.f});
        },
        walk}},
      {"the unit leaves the world",
       {[](U& u) { u.unit->SetParent(nullptr, false); }, walk,
        [](U& u) {
          u.world->SetPosition({9.f, 0.f, 9.f});
        }}},
      {"the unit grows unevenly and turns its scripts",
       {[](U& u) {
          u.unit->SetLocalScale({2.f, 1.f, 1.f});
        },
        [](U& u) {
          u.scripts->SetLocalEulerAngles({0.f, 90.f, 0.f});
        },
        walk}},
      {"the skin is parked, moved and used again",
       {[&](U& u) {
          u.skin->gameObject()->SetActive(false);
          walk(u);
        },
        [](U& u) {
          u.scripts->SetLocalPosition({0.f, 0.f, 1.f});
        },
        [&](U& u) {
          u.skin->gameObject()->SetActive(true);
          walk(u);
        },
        walk}},
  };
  for (bool fromTemplate : {true, false}) {
    for (const Frames& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromTemplate ? " (cloned)" : " (made in place)"));
      Unit u = Build(fromTemplate);
      // A few frames of walking first, as a unit in play has had.
      for (int i = 0; i < 3; ++i) {
        walk(u);
        PlaceTwin(u);
        Step();
      }
      for (std::size_t f = 0; f < c.frames.size(); ++f) {
        c.frames[f](u);
        PlaceTwin(u);
        Step();
        if (!u.body->gameObject()->activeInHierarchy()) continue;  // parked: out of the world
        auto at = BoundsOf(*u.box);
        auto expected = BoundsOf(*u.twin);
        ASSERT_TRUE(at.has_value() && expected.has_value()) << "frame " << f;
        for (int axis = 0; axis < 3; ++axis) {
          EXPECT_NEAR(at->center[axis], expected->center[axis], 1e-4f) << "frame " << f << " axis " << axis;
          EXPECT_NEAR(at->extents[axis], expected->extents[axis], 1e-4f) << "frame " << f << " axis " << axis;
        }
      }
      if (u.unit->root() != u.world) engine::DestroyImmediate(u.unit->root()->gameObject());
      engine::DestroyImmediate(u.world->gameObject());
      engine::DestroyImmediate(u.twin->gameObject());
    }
  }
}

}  // namespace
