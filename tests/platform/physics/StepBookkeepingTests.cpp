// The step walks only the bodies that have work in it: every body that needs the work still gets
// it, however it came to need it.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/BulletWorld.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::GameObject;
using engine::PhysicsWorld;
using engine::Rigidbody;
using engine::Time;
using engine::Vector3;
using physicstest::PhysicsTest;

namespace {

class StepBookkeepingTest : public PhysicsTest {
 protected:
  static void Simulate() { PhysicsWorld::Peek()->Simulate(Time::fixedDeltaTime()); }
  static btRigidBody* Native(const Rigidbody& rb) { return PhysicsWorld::Peek()->bullet().NativeBody(rb); }
};

// How a kinematic body came to be kinematic and in the world.
struct KinematicCase {
  std::string name;
  std::function<Rigidbody*()> make;
};

// Bullet gives a kinematic body the velocity of its move over the step (what it pushes takes it).
TEST_F(StepBookkeepingTest, AKinematicBodyMovedByItsTransformHasTheVelocityOfTheMove) {
  auto paddle = [](bool kinematic) {
    GameObject* go = Box("Paddle", Vector3(0, 10, 0));
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetIsKinematic(kinematic);
    return rb;
  };
  const std::vector<KinematicCase> cases = {
      {"kinematic from the start", [&] { return paddle(true); }},
      {"made kinematic in the world",
       [&] {
         Rigidbody* rb = paddle(false);
         Simulate();
         rb->SetIsKinematic(true);
         return rb;
       }},
      {"kinematic, its collider added after it",
       [&] {
         GameObject* go = GameObject::Create("Paddle");
         go->transform()->SetPosition(Vector3(0, 10, 0));
         auto* rb = go->AddComponent<Rigidbody>();
         rb->SetIsKinematic(true);
         Simulate();
         go->AddComponent<engine::BoxCollider>();
         return rb;
       }},
      {"kinematic, switched off and on",
       [&] {
         Rigidbody* rb = paddle(true);
         Simulate();
         rb->gameObject()->SetActive(false);
         Simulate();
         rb->gameObject()->SetActive(true);
         return rb;
       }},
      {"kinematic, its mass changed",
       [&] {
         Rigidbody* rb = paddle(true);
         Simulate();
         rb->SetMass(5.f);
         return rb;
       }},
  };
  for (const KinematicCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Other bodies in the world, listed before it and after it.
    GameObject* before = Box("Before", Vector3(20, 0, 0));
    Rigidbody* rb = c.make();
    GameObject* after = Ball("After", Vector3(-20, 0, 0));
    after->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Simulate();
    ASSERT_NE(Native(*rb), nullptr);
    rb->transform()->SetPosition(Vector3(0.5f, 10, 0));
    Simulate();
    Vector3 expected(0.5f / Time::fixedDeltaTime(), 0.f, 0.f);
    Vector3 v = engine::physics_detail::FromBt(Native(*rb)->getLinearVelocity());
    EXPECT_NEAR(v.x, expected.x, 1e-2f);
    EXPECT_NEAR(v.y, 0.f, 1e-3f);
    // Standing still, it has none.
    Simulate();
    EXPECT_NEAR(glm::length(engine::physics_detail::FromBt(Native(*rb)->getLinearVelocity())), 0.f, 1e-3f);
    for (GameObject* go : {before, rb->gameObject(), after}) engine::DestroyImmediate(go);
  }
}

}  // namespace
