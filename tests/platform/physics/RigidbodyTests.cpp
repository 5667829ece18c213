/*
 * Steps a physics scene by hand and checks how rigid bodies move and how they own colliders. Each
 * test builds its objects, applies forces or settings to the bodies, advances time with Step or
 * StepFrames, then reads results back from the Rigidbody and its Transform. Results of motion are
 * read only after a step, while which body a collider belongs to is also checked between steps.
 * Tolerances are loose where a fall is simulated in steps and exact where nothing may move.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/CharacterJoint.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::ForceMode;
using engine::GameObject;
using engine::Rigidbody;
using engine::Time;
using engine::Vector3;
using physicstest::Listener;
using physicstest::PhysicsTest;
using Log = std::vector<std::string>;

namespace {

class PhysicsRigidbodyTest : public PhysicsTest {
 protected:
  // A dynamic ball of `mass` in the air, away from everything.
  Rigidbody* Floating(float mass, const Vector3& position = Vector3(0, 20, 0)) {
    GameObject* go = Ball("Ball", position, 0.5f);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    // Without gravity, a velocity read after a step comes only from what the test applied.
    rb->SetUseGravity(false);
    return rb;
  }
};

TEST_F(PhysicsRigidbodyTest, ADroppedBoxFallsAndRestsOnTheFloor) {
  LoadArena();
  GameObject* box = Box("Box", Vector3(0, 5, -10));
  auto* rb = box->AddComponent<Rigidbody>();
  Step(0.02f);
  EXPECT_LT(box->transform()->position().y, 5.f);
  EXPECT_LT(rb->velocity().y, 0.f);
  // The 4.5 m drop takes about 0.96 s, so these 3 s leave some 2 s for the box to settle.
  StepFrames(150, 0.02f);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(glm::length(rb->velocity()), 0.f, 0.05f);
}

TEST_F(PhysicsRigidbodyTest, ForcesChangeTheVelocityByTheirMode) {
  struct Case {
    ForceMode mode;
    float expectedSpeed;  // after one step of 0.02 s, mass 2, push 4 along x
  } cases[] = {
      {ForceMode::Force, 0.04f},
      {ForceMode::Acceleration, 0.08f},
      {ForceMode::Impulse, 2.f},
      {ForceMode::VelocityChange, 4.f},
  };
  // Force and Acceleration act over the step, Impulse and VelocityChange at once, and only Force
  // and Impulse divide by mass. So Force gives 4 / 2 x 0.02 = 0.04, Acceleration 4 x 0.02 = 0.08,
  // Impulse 4 / 2 = 2, and VelocityChange the full 4.
  for (const Case& c : cases) {
    Rigidbody* rb = Floating(2.f);
    rb->AddForce(Vector3(4, 0, 0), c.mode);
    Step(0.02f);
    EXPECT_NEAR(rb->velocity().x, c.expectedSpeed, 1e-4f) << static_cast<int>(c.mode);
    // The next case puts its ball in the same place, so this one has to be gone before then or the
    // two would overlap and push each other.
    engine::DestroyImmediate(rb->gameObject());
  }
}

TEST_F(PhysicsRigidbodyTest, AnExplosionPushesAwayAndFadesWithDistance) {
  Rigidbody* near = Floating(1.f, Vector3(1, 20, 0));
  Rigidbody* far = Floating(1.f, Vector3(0, 20, 3));
  // At 5 m this ball is beyond the 4 m radius, so it must get exactly nothing.
  Rigidbody* outside = Floating(1.f, Vector3(-5, 20, 0));
  for (Rigidbody* rb : {near, far, outside})
    rb->AddExplosionForce(10.f, Vector3(0, 20, 0), 4.f, 0.f, ForceMode::Impulse);
  Step(0.02f);
  EXPECT_NEAR(near->velocity().x, 7.5f, 1e-3f);  // 10 x (1 - 1/4)
  EXPECT_NEAR(far->velocity().z, 2.5f, 1e-3f);   // 10 x (1 - 3/4)
  EXPECT_EQ(outside->velocity(), Vector3(0.f));
  // An upward modifier lowers the centre, so the push also lifts.
  Rigidbody* lifted = Floating(1.f, Vector3(1, 20, 8));
  // With the centre lowered by 1 to y 19, the ball lies one metre across and one up from it, so a
  // full push of 10 gives about 7.07 upwards. The radius of 0 must not fade the push or cut it
  // off.
  lifted->AddExplosionForce(10.f, Vector3(0, 20, 8), 0.f, 1.f, ForceMode::Impulse);
  Step(0.02f);
  EXPECT_GT(lifted->velocity().y, 5.f);
}

TEST_F(PhysicsRigidbodyTest, KinematicBodiesFollowTheirTransformAndIgnoreForces) {
  GameObject* go = Ball("Carried", Vector3(0, 10, 0));
  auto* rb = go->AddComponent<Rigidbody>();
  rb->SetIsKinematic(true);
  rb->AddForce(Vector3(0, 100, 0), ForceMode::VelocityChange);
  StepFrames(10, 0.02f);
  EXPECT_EQ(go->transform()->position(), Vector3(0, 10, 0));
  go->transform()->SetPosition(Vector3(3, 10, 0));
  // The step carries the new transform position over to the body, which is why the body's position
  // is read only afterwards.
  Step(0.02f);
  EXPECT_NEAR(rb->position().x, 3.f, 1e-5f);
  // Made dynamic again, it falls from where its transform is.
  rb->SetIsKinematic(false);
  StepFrames(10, 0.02f);
  // This also shows that the push of 100 given while kinematic was dropped and not kept: released
  // now, it would throw the ball far above 10.
  EXPECT_LT(go->transform()->position().y, 10.f);
  EXPECT_NEAR(go->transform()->position().x, 3.f, 1e-4f);
}

TEST_F(PhysicsRigidbodyTest, FrozenAxesStayPut) {
  Rigidbody* rb = Floating(1.f);
  rb->SetUseGravity(true);
  rb->SetConstraints(engine::RigidbodyConstraints::kFreezePositionY);
  // Gravity and the upward half of this push both act on the frozen axis, while the sideways half
  // moves the ball about 0.2 m in 0.2 s.
  rb->AddForce(Vector3(1, 1, 0), ForceMode::VelocityChange);
  StepFrames(10, 0.02f);
  EXPECT_NEAR(rb->transform()->position().y, 20.f, 1e-4f);
  EXPECT_GT(rb->transform()->position().x, 0.1f);
}

TEST_F(PhysicsRigidbodyTest, ColliderBelowABodyMoveWithItAndChildBodiesWriteBackAfterTheirParents) {
  GameObject* pelvis = GameObject::Create("Pelvis");
  pelvis->transform()->SetPosition(Vector3(0, 20, 0));
  auto* pelvisBody = pelvis->AddComponent<Rigidbody>();
  GameObject* hip = GameObject::Create("Hip", pelvis->transform());
  hip->transform()->SetLocalPosition(Vector3(0.8f, 0, 0));
  // The hip has a collider but no body of its own, so its collider belongs to the pelvis body
  // above it.
  hip->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  GameObject* thigh = GameObject::Create("Thigh", pelvis->transform());
  thigh->transform()->SetLocalPosition(Vector3(0, -1, 0));
  thigh->AddComponent<engine::CapsuleCollider>();
  // With its own body, the thigh is moved twice: by its parent's transform and by its own
  // simulated pose. Were its pose written first, the pelvis's move would then be added on top and
  // the gap of 1 m would drift.
  auto* thighBody = thigh->AddComponent<Rigidbody>();
  StepFrames(25, 0.02f);
  // Both fell half a second from rest: about 1.2 m.
  float fall = 0.5f * 9.81f * 0.5f * 0.5f;
  // The tolerance covers stepwise integration: 25 steps that update velocity before position fall
  // about 1.275 m, against 1.226 m by the formula.
  EXPECT_NEAR(pelvis->transform()->position().y, 20.f - fall, 0.1f);
  // Written after its parent, the thigh keeps its place below it.
  EXPECT_NEAR(thigh->transform()->position().y - pelvis->transform()->position().y, -1.f, 1e-3f);
  EXPECT_NEAR(hip->transform()->position().y, 20.f - fall, 0.1f);
  EXPECT_EQ(hip->GetComponent<engine::Collider>()->attachedRigidbody(), pelvisBody);
  EXPECT_EQ(thigh->GetComponent<engine::Collider>()->attachedRigidbody(), thighBody);
}

TEST_F(PhysicsRigidbodyTest, ABodyAddedLaterTakesTheCollidersBelowIt) {
  GameObject* crate = Box("Crate", Vector3(0, 20, 0));
  auto* collider = crate->GetComponent<engine::Collider>();
  EXPECT_EQ(collider->attachedRigidbody(), nullptr);
  auto* rb = crate->AddComponent<Rigidbody>();
  EXPECT_EQ(collider->attachedRigidbody(), rb);
  // Disabling the body hands the collider back at once, without a step in between.
  rb->SetEnabled(false);
  EXPECT_EQ(collider->attachedRigidbody(), nullptr);
  StepFrames(5, 0.02f);
  EXPECT_EQ(crate->transform()->position().y, 20.f);  // static again
}

TEST_F(PhysicsRigidbodyTest, AFastProjectileDoesNotTunnelThroughAWall) {
  LoadArena();
  Time::SetFixedDeltaTime(0.1f);  // the dedicated server's step
  GameObject* shell = Ball("Shell", Vector3(0, 1.5f, 8), 0.1f);
  auto* rb = shell->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  // At 60 m/s a step of 0.1 s covers 6 m, so from z 8 the shell would next stand at 14 and then
  // 20. Checking for overlap only at those places could miss a wall between them.
  rb->SetVelocity(Vector3(0, 0, 60));
  shell->AddComponent<Listener>(&calls(), "shell");
  StepFrames(10, 0.1f);
  // Comparing the whole log also proves that the shell met the wall once and touched nothing else.
  EXPECT_EQ(calls(), (Log{"shell collision WallNorth"}));
  EXPECT_LT(shell->transform()->position().z, 15.f);
}

TEST_F(PhysicsRigidbodyTest, BadValuesAreRefusedWithALine) {
  Rigidbody* rb = Floating(1.f);
  rb->SetMass(-1.f);
  rb->SetDrag(std::nanf(""));
  rb->SetVelocity(Vector3(std::nanf(""), 0, 0));
  rb->AddForce(Vector3(0, std::nanf(""), 0));
  // One error for each of the four refused calls.
  EXPECT_EQ(logs().ErrorCount(), 4);
  EXPECT_EQ(rb->mass(), 1.f);
  Step(0.02f);
  // NaN equals nothing, itself included, so this comparison fails if a refused value reached the
  // simulation.
  EXPECT_EQ(rb->velocity(), Vector3(0.f));
}

TEST_F(PhysicsRigidbodyTest, JointsAreListedRemappedAndDestroyedAsComponents) {
  GameObject* ragdoll = GameObject::CreateTemplate("Ragdoll");
  GameObject* spine = GameObject::Create("Spine", ragdoll->transform());
  auto* spineBody = spine->AddComponent<Rigidbody>();
  for (const char* limb : {"ArmL", "ArmR"}) {
    GameObject* arm = GameObject::Create(limb, spine->transform());
    arm->AddComponent<Rigidbody>();
    auto* joint = arm->AddComponent<engine::CharacterJoint>();
    // The link points at the template's own spine, so a plain copy of the pointer would tie every
    // instance to the template.
    joint->connectedBody = spineBody;
    joint->swing1Limit.limit = 30.f;
  }
  GameObject* copy = engine::Instantiate(ragdoll);
  auto joints = copy->GetComponentsInChildren<engine::CharacterJoint>();
  ASSERT_EQ(joints.size(), 2u);
  auto* copiedSpine = copy->transform()->Find("Spine")->gameObject()->GetComponent<Rigidbody>();
  // The copied joint must point to the spine inside the copy, while plain values such as the swing
  // limit carry over unchanged.
  EXPECT_EQ(joints[0]->connectedBody.get(), copiedSpine);
  EXPECT_EQ(joints[1]->swing1Limit.limit, 30.f);
  engine::Destroy(joints[0]);
  // The destroyed joint is counted only after a step, which gives the deferred destroy time to
  // take effect.
  Step(0.02f);
  EXPECT_EQ(copy->GetComponentsInChildren<engine::CharacterJoint>().size(), 1u);
  engine::DestroyImmediate(ragdoll);
}

}  // namespace
