// Transforms moved by code reach the physics world at the next step, through every kind of
// hierarchy edit, and bodies whose transforms did not move are left as the simulation has them.

#include <functional>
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

}  // namespace
