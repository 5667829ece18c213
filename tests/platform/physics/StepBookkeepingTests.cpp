// The step walks only the bodies that have work in it: every body that needs the work still gets
// it, however it came to need it.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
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
  // Out of the world for a step, and back.
  static Rigidbody* SwitchedOffAndOn(Rigidbody* rb) {
    Simulate();
    rb->gameObject()->SetActive(false);
    Simulate();
    rb->gameObject()->SetActive(true);
    return rb;
  }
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
      {"kinematic, switched off and on", [&] { return SwitchedOffAndOn(paddle(true)); }},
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

namespace {

// A collider of each shape whose box a move updates without asking the shape.
struct ShapeCase {
  std::string name;
  std::function<engine::Collider*(GameObject&)> add;
};

std::string ShapeCaseName(const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; }
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// A capsule along `axis`, `height` metres end to end.
std::function<engine::Collider*(GameObject&)> Capsule(int axis, float height, bool trigger = false) {
  return [=](GameObject& go) -> engine::Collider* {
    auto* capsule = go.AddComponent<engine::CapsuleCollider>();
    capsule->SetDirection(axis);
    capsule->SetHeight(height);
    capsule->SetIsTrigger(trigger);
    return capsule;
  };
}

class MovedShapeBoxTest : public StepBookkeepingTest, public testing::WithParamInterface<ShapeCase> {};

// Where a moved collider's box is in the broadphase: it must hold the shape wherever the shape
// turns, as Bullet's own update of the box would have it.
TEST_P(MovedShapeBoxTest, TheBroadphaseBoxIsBulletsBoxOfTheShapeWhereItNowIs) {
  GameObject* go = GameObject::Create("Mover");
  go->transform()->SetPosition(Vector3(1, 2, 3));
  engine::Collider* collider = GetParam().add(*go);
  Simulate();
  btCollisionObject* object = nullptr;
  btCollisionObjectArray& objects = PhysicsWorld::Peek()->bullet().dynamics().getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const auto* body = static_cast<const engine::physics_detail::Body*>(objects[i]->getUserPointer());
    if (body != nullptr && body->collider == collider) object = objects[i];
  }
  ASSERT_NE(object, nullptr);
  const std::vector<std::pair<Vector3, Vector3>> poses = {
      {{4, 2, -1}, {0, 0, 0}}, {{-3, 5, 2}, {0, 0, 90}}, {{0, 1, 7}, {30, 45, 60}}, {{2, 2, 2}, {-75, 10, 170}}};
  for (const auto& [position, degrees] : poses) {
    SCOPED_TRACE(testing::Message() << position.x << " " << position.y << " " << position.z << " turned " << degrees.x
                                    << " " << degrees.y << " " << degrees.z);
    go->transform()->SetPositionAndRotation(position, engine::math::Euler(degrees));
    Simulate();
    btVector3 min, max;
    object->getCollisionShape()->getAabb(object->getWorldTransform(), min, max);
    btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    min -= margin;
    max += margin;
    const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(proxy->m_aabbMin[axis], min[axis], 1e-5f) << "axis " << axis;
      EXPECT_NEAR(proxy->m_aabbMax[axis], max[axis], 1e-5f) << "axis " << axis;
    }
  }
  // A query finds it at its last pose, at the far end of the shape's box.
  go->transform()->SetPositionAndRotation(Vector3(0, 0, 0), engine::math::Euler(Vector3(0, 0, 90)));
  Simulate();
  btVector3 min, max;
  object->getCollisionShape()->getAabb(object->getWorldTransform(), min, max);
  auto hit = engine::Physics::Raycast(Vector3(max.x() + 1.f, 0, 0), Vector3(-1, 0, 0), 10.f);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, collider);
  EXPECT_NEAR(hit->point.x, max.x(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MovedShapeBoxTest,
                         testing::Values(ShapeCase{"box",
                                                   [](GameObject& go) -> engine::Collider* {
                                                     auto* box = go.AddComponent<engine::BoxCollider>();
                                                     box->SetSize(Vector3(1, 2, 3));
                                                     return box;
                                                   }},
                                         ShapeCase{"sphere",
                                                   [](GameObject& go) -> engine::Collider* {
                                                     auto* ball = go.AddComponent<engine::SphereCollider>();
                                                     ball->SetRadius(0.7f);
                                                     return ball;
                                                   }},
                                         ShapeCase{"capsule_along_x", Capsule(0, 3.f)},
                                         ShapeCase{"capsule_along_y_scaled",
                                                   [](GameObject& go) {
                                                     go.transform()->SetLocalScale(Vector3(1.5f, 2.f, 0.5f));
                                                     return Capsule(1, 2.f)(go);
                                                   }},
                                         ShapeCase{"trigger_capsule_along_z", Capsule(2, 4.f, true)},
                                         ShapeCase{"character_controller",
                                                   [](GameObject& go) -> engine::Collider* {
                                                     return go.AddComponent<engine::CharacterController>();
                                                   }}),
                         ShapeCaseName);

}  // namespace

namespace {

// How a dynamic body came to be in the world, with what else came and went around it.
struct DynamicCase {
  std::string name;
  // Makes the body, a 1 m box at (0, 5, -10), and returns it; `made` collects what else it made.
  std::function<Rigidbody*(std::vector<GameObject*>& made)> make;
};

class DynamicBodyStepTest : public StepBookkeepingTest {
 protected:
  static Rigidbody* Crate(const std::string& name, const Vector3& at) {
    return Box(name, at)->AddComponent<Rigidbody>();
  }
};

// The simulation moves a dynamic body, updates its box and solves its contacts with the floor and
// with another body, however it came to be simulated.
TEST_F(DynamicBodyStepTest, ADynamicBodyFallsRestsAndCarriesAnotherWhereverItCameFrom) {
  LoadArena();
  const Vector3 at(0, 5, -10);
  const std::vector<DynamicCase> cases = {
      {"dynamic from the start", [&](std::vector<GameObject*>&) { return Crate("Crate", at); }},
      {"made dynamic in the world",
       [&](std::vector<GameObject*>&) {
         Rigidbody* rb = Crate("Crate", at);
         rb->SetIsKinematic(true);
         Simulate();
         rb->SetIsKinematic(false);
         return rb;
       }},
      {"its collider added after it",
       [&](std::vector<GameObject*>&) {
         GameObject* go = GameObject::Create("Crate");
         go->transform()->SetPosition(at);
         auto* rb = go->AddComponent<Rigidbody>();
         Simulate();
         go->AddComponent<engine::BoxCollider>();
         return rb;
       }},
      {"switched off and on", [&](std::vector<GameObject*>&) { return SwitchedOffAndOn(Crate("Crate", at)); }},
      {"colliders and bodies listed before it gone",
       [&](std::vector<GameObject*>&) {
         std::vector<GameObject*> before;
         for (int i = 0; i < 4; ++i) before.push_back(Box("Before", Vector3(30.f + 3.f * i, 0.5f, 30.f)));
         before.push_back(Crate("Earlier", Vector3(40, 5, 40))->gameObject());
         Rigidbody* rb = Crate("Crate", at);
         Simulate();
         for (GameObject* go : before) engine::DestroyImmediate(go);
         return rb;
       }},
      {"with a trigger moving with it", [&](std::vector<GameObject*>& made) {
         Rigidbody* rb = Crate("Crate", at);
         GameObject* sensor = GameObject::Create("Sensor", rb->transform());
         auto* sphere = sensor->AddComponent<engine::SphereCollider>();
         sphere->SetRadius(2.f);
         sphere->SetIsTrigger(true);
         made.push_back(Box("Still", Vector3(20, 0.5f, 20)));
         return rb;
       }}};
  for (const DynamicCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GameObject*> made;
    Rigidbody* rb = c.make(made);
    StepFrames(150, 0.02f);
    EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.02f);
    // Where it lies, a ray finds it.
    auto hit = engine::Physics::Raycast(Vector3(0, 3, -10), Vector3(0, -1, 0), 5.f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->attachedRigidbody(), rb);
    // A second body dropped on it comes to rest on top; taken away, the top one falls to the floor.
    Rigidbody* top = Crate("Top", Vector3(0, 3, -10));
    StepFrames(150, 0.02f);
    EXPECT_NEAR(top->transform()->position().y, 1.5f, 0.05f);
    engine::DestroyImmediate(rb->gameObject());
    StepFrames(100, 0.02f);
    EXPECT_NEAR(top->transform()->position().y, 0.5f, 0.02f);
    engine::DestroyImmediate(top->gameObject());
    for (GameObject* go : made) engine::DestroyImmediate(go);
  }
}

}  // namespace

namespace {

// Runs `act` at the first trigger enter it hears.
struct OnFirstEnter : engine::Component, engine::ITriggerListener {
  explicit OnFirstEnter(std::function<void()> act = {}) : act(std::move(act)) {}
  void OnTriggerEnter(engine::Collider&) override {
    if (act) std::exchange(act, {})();
  }
  std::function<void()> act;
};

// Bodies made and destroyed by a listener while the step's events are told are simulated from the
// next step on, and the others with them.
TEST_F(DynamicBodyStepTest, BodiesMadeAndDestroyedWhileEventsAreToldAreSimulatedFromTheNextStep) {
  LoadArena();
  Rigidbody* doomed = Crate("Doomed", Vector3(-3, 5, -10));
  Rigidbody* stays = Crate("Stays", Vector3(3, 5, -10));
  Rigidbody* crate = nullptr;
  Box("Post", Vector3(10, 20, -10));
  Box("Gate", Vector3(0, 10, 10));
  GameObject* mover = Ball("Mover", Vector3(0, 10, 13), 0.5f);
  mover->AddComponent<Rigidbody>()->SetIsKinematic(true);
  mover->GetComponent<engine::SphereCollider>()->SetIsTrigger(true);
  mover->AddComponent<OnFirstEnter>([&] {
    engine::DestroyImmediate(doomed->gameObject());
    crate = Crate("Crate", Vector3(0, 5, -10));
    // A moving sensor that already overlaps the post.
    GameObject* sensor = Ball("Sensor", Vector3(10, 20, -10), 1.f);
    sensor->AddComponent<Rigidbody>()->SetIsKinematic(true);
    sensor->GetComponent<engine::SphereCollider>()->SetIsTrigger(true);
    sensor->AddComponent<physicstest::Listener>(&calls(), "sensor");
  });
  Simulate();
  mover->transform()->SetPosition(Vector3(0, 10, 10));
  Simulate();
  ASSERT_NE(crate, nullptr);
  StepFrames(150, 0.02f);
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(stays->transform()->position().y, 0.5f, 0.02f);
  EXPECT_EQ(calls(), std::vector<std::string>({"sensor enter Post"}));
}

}  // namespace
