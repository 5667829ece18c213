// The ragdoll switch and the corpse's timed freeze and shrink, on the manual clock.

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "tests/support/EngineFixture.h"
#include "tests/zombies/fixtures/ragdoll/Skeleton.h"

namespace zombietest {
namespace {

using engine::Vector3;

// Builds small skeletons, switches them between animation and ragdoll, and reads the result back
// from their bones, boxes, joints, renderers and scales. InitializeBones comes before the switch
// or a force in each test. Timed tests note the clock right after RagdollEnable and step to
// offsets from that one moment, so frame errors do not add up. The random generator is seeded anew
// for each test, which makes the torn limbs repeatable.
class RagdollZombieTest : public testsupport::EngineTest {
 protected:
  RagdollZombieTest() { engine::Random::Generator().seed(4106); }

  static bool AllKinematic(const Skeleton& s, bool kinematic) {
    for (auto* rb : s.bones) {
      if (rb->isKinematic() != kinematic) return false;
    }
    return true;
  }
  static bool AllBoxes(const Skeleton& s, bool enabled) {
    for (auto* box : s.boxes) {
      if (box->enabled() != enabled) return false;
    }
    return true;
  }
  static int Joints(const Skeleton& s) {
    return static_cast<int>(s.root->GetComponentsInChildren<engine::CharacterJoint>().size());
  }
  static int Renderers(const Skeleton& s) {
    return static_cast<int>(s.root->GetComponentsInChildren<engine::Renderer>(true).size());
  }
  // The spine stands for the shrinking bones; the root is checked apart because its scale stays at
  // 1.
  static Vector3 BoneScale(const Skeleton& s) { return s.spine->localScale(); }
  // Steps frames until the game time since `start` reaches `seconds`.
  void StepTo(float start, float seconds) {
    while (engine::Time::time() - start < seconds) Step();
  }
};

TEST_F(RagdollZombieTest, InitializeBonesRecordsTheSkeleton) {
  Skeleton s = MakeSkeleton("Body");
  s.ragdoll->InitializeBones();
  EXPECT_EQ(s.ragdoll->bonesRB.size(), s.bones.size() + 1);  // the root's own included
  EXPECT_EQ(s.ragdoll->bonesColliders.size(), s.boxes.size());
  EXPECT_EQ(s.ragdoll->rootRB.get(), s.rootRB);
  EXPECT_EQ(s.ragdoll->spineRB.get(), s.spine->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(s.ragdoll->_anim.get(), s.anim);
  EXPECT_EQ(RagdollZombie::FindChildByName(s.root->transform(), "Body"), s.root->transform());
  EXPECT_EQ(RagdollZombie::FindChildByName(s.root->transform(), "ArmR_jnt")->gameObject()->name(), "ArmR_jnt");
  EXPECT_EQ(RagdollZombie::FindChildByName(s.root->transform(), "Tail_jnt"), nullptr);
}

TEST_F(RagdollZombieTest, EnableAndDisableSwitchPhysicsCollidersAndAnimation) {
  Skeleton s = MakeSkeleton("Body");
  s.ragdoll->InitializeBones();
  s.ragdoll->RagdollEnable();
  EXPECT_TRUE(s.ragdoll->isRagdolled());
  EXPECT_TRUE(AllKinematic(s, false));
  // The root's own body is kinematic in both states: the bones alone are handed to physics.
  EXPECT_TRUE(s.rootRB->isKinematic());
  EXPECT_TRUE(AllBoxes(s, true));
  // The hit colliders switch opposite to the bone boxes, so one set is on while the other is off.
  EXPECT_FALSE(s.body->enabled());
  EXPECT_FALSE(s.head->enabled());
  EXPECT_FALSE(s.anim->enabled());

  s.ragdoll->RagdollDisable();
  EXPECT_FALSE(s.ragdoll->isRagdolled());
  EXPECT_TRUE(AllKinematic(s, true));
  EXPECT_TRUE(s.rootRB->isKinematic());
  EXPECT_TRUE(AllBoxes(s, false));
  EXPECT_TRUE(s.body->enabled());
  EXPECT_TRUE(s.head->enabled());
  EXPECT_TRUE(s.anim->enabled());
}

TEST_F(RagdollZombieTest, TheCorpseFreezesAfterFourSecondsAndShrinksAwayInAboutTwoAndAHalfMore) {
  Skeleton s = MakeSkeleton("Body");
  s.ragdoll->InitializeBones();
  s.ragdoll->RagdollEnable();
  const float start = engine::Time::time();
  // 3.9 and 4.1 s straddle the freeze: joints and moving bones must last until the first and be
  // gone by the second.
  StepTo(start, 3.9f);
  EXPECT_TRUE(AllKinematic(s, false));
  EXPECT_EQ(Joints(s), 4);
  EXPECT_EQ(BoneScale(s), Vector3(1.f));

  StepTo(start, 4.1f);
  EXPECT_TRUE(AllKinematic(s, true));
  EXPECT_TRUE(AllBoxes(s, false));
  EXPECT_EQ(Joints(s), 0);

  StepTo(start, 4.5f);  // flattening along z at 0.3 a second
  EXPECT_FLOAT_EQ(BoneScale(s).x, 1.f);
  // Half a second of flattening takes 0.15 off, leaving 0.85; the tolerance of 0.03 is a tenth of
  // a second at that rate.
  EXPECT_NEAR(BoneScale(s).z, 1.f - 0.3f * 0.5f, 0.03f);
  EXPECT_EQ(s.root->transform()->localScale(), Vector3(1.f));  // the root keeps its size

  // Flattening stops at 0.5, reached 0.5 / 0.3 = 1.67 s after the freeze, at about 5.67 s. At 5.8
  // s z therefore rests at 0.5 and x has been shrinking for some 0.13 s.
  StepTo(start, 5.8f);  // then narrowing at 1.3 a second
  EXPECT_FLOAT_EQ(BoneScale(s).z, 0.5f);
  EXPECT_LT(BoneScale(s).x, 1.f);
  EXPECT_EQ(Renderers(s), 3);

  // Narrowing from 1 to 0 takes 1 / 1.3 = 0.77 s and ends near 6.44 s; after that the renderers
  // are gone too.
  StepTo(start, 6.6f);
  EXPECT_EQ(BoneScale(s), Vector3(0.f));
  EXPECT_EQ(Renderers(s), 0);
}

TEST_F(RagdollZombieTest, ABodyBackInAnimationBeforeFourSecondsKeepsItsSizeButLosesItsJoints) {
  Skeleton s = MakeSkeleton("Body");
  s.ragdoll->InitializeBones();
  s.ragdoll->RagdollEnable();
  const float start = engine::Time::time();
  StepTo(start, 2.f);
  // Going back to animation does not cancel the running timer: at four seconds the joints and
  // boxes are still dealt with, and the shrink is what gets skipped.
  s.ragdoll->RagdollDisable();
  EXPECT_TRUE(AllBoxes(s, false));
  s.boxes[0]->SetEnabled(true);  // switched on again meanwhile: the freeze still switches it off
  // Well past 6.44 s, when a shrink would have finished, so full size here means that it never
  // ran.
  StepTo(start, 8.f);
  EXPECT_EQ(Joints(s), 0);
  EXPECT_FALSE(s.boxes[0]->enabled());
  EXPECT_EQ(BoneScale(s), Vector3(1.f));
  EXPECT_EQ(Renderers(s), 3);
}

TEST_F(RagdollZombieTest, WithoutDeadScallingTheRagdollStaysAtFullSize) {
  Skeleton s = MakeSkeleton("Body");
  s.ragdoll->DeadScalling = false;
  s.ragdoll->InitializeBones();
  s.ragdoll->RagdollEnable();
  const float start = engine::Time::time();
  // Without scaling there is no freeze either: long after four seconds the bones still simulate
  // and hold their joints.
  StepTo(start, 10.f);
  EXPECT_TRUE(AllKinematic(s, false));
  EXPECT_EQ(Joints(s), 4);
  EXPECT_EQ(BoneScale(s), Vector3(1.f));
  EXPECT_EQ(Renderers(s), 3);
}

TEST_F(RagdollZombieTest, EnablingTwiceStartsOneShrinkAndTearsAtMostOneLimb) {
  auto fountain = engine::GameObject::CreateTemplate("BloodFountain");
  int bodiesWithTornLimb = 0;
  for (int i = 0; i < 30; ++i) {
    Skeleton s = MakeSkeleton("Body" + std::to_string(i), false, true);
    s.ragdoll->BloodFountainPrefab = fountain;
    s.ragdoll->InitializeBones();
    s.ragdoll->RagdollEnable();
    s.ragdoll->RagdollEnable();
    int torn = 0;
    // A torn limb is moved directly under the root, where an intact body has just its hips, so
    // another child there counts as torn.
    for (engine::Transform* child : s.root->transform()->children()) {
      if (child->gameObject()->name() != "Hips_jnt") ++torn;
    }
    EXPECT_LE(torn, 1);
    bodiesWithTornLimb += torn;
  }
  Step();  // the torn joints go at the end of the frame
  EXPECT_GT(bodiesWithTornLimb, 0);
  int fountains = 0;
  for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
    if (!t->gameObject()->name().starts_with("BloodFountain")) continue;
    // The fountain stands free in the scene instead of hanging on the body.
    EXPECT_EQ(t->parent(), nullptr);
    ++fountains;
  }
  EXPECT_EQ(fountains, bodiesWithTornLimb);

  // One shrink routine, not two: the first stage flattens at 0.3 a second.
  Skeleton s = MakeSkeleton("Twice");
  s.ragdoll->InitializeBones();
  s.ragdoll->RagdollEnable();
  s.ragdoll->RagdollEnable();
  const float start = engine::Time::time();
  StepTo(start, 4.5f);
  // Two routines at once would take off 0.3 by now and leave 0.7, well outside the tolerance.
  EXPECT_NEAR(BoneScale(s).z, 0.85f, 0.03f);
}

TEST_F(RagdollZombieTest, ATornLimbKeepsItsWorldPoseUnderTheRootAndLosesItsJoint) {
  // With one listed joint each walk tears it with chance 1/3: find a body whose walk did.
  for (int i = 0; i < 40; ++i) {
    Skeleton s = MakeSkeleton("Body" + std::to_string(i));
    // Away from the origin, a limb that kept its local numbers instead of its world pose would
    // land somewhere else.
    s.root->transform()->SetPosition(Vector3(5.f, 0.f, 0.f));
    engine::CharacterJoint* arm = s.joints[2];
    // The list is cut to this one joint, so the arm is the one limb that can come off.
    s.ragdoll->RandomRemoveJoints = {engine::Ref<engine::CharacterJoint>(arm)};
    engine::Transform* limb = arm->transform();
    const Vector3 before = limb->position();
    s.ragdoll->InitializeBones();
    s.ragdoll->RagdollEnable();
    // Still on the spine: this walk tore nothing, so the next body is tried.
    if (limb->parent() == s.spine) continue;
    EXPECT_EQ(limb->parent(), s.root->transform());
    EXPECT_NEAR(glm::length(limb->position() - before), 0.f, 1e-4f);
    // The joint is destroyed at the end of the frame, so it is looked for after a step; three of
    // the four remain.
    Step();
    EXPECT_EQ(limb->GetComponent<engine::CharacterJoint>(), nullptr);
    EXPECT_EQ(Joints(s), 3);
    return;
  }
  // Forty misses in a row at 2/3 each have a chance of about one in ten million.
  FAIL() << "no limb was torn off in 40 deaths";
}

TEST_F(RagdollZombieTest, AForceSwitchesTheHitCollidersOff) {
  Skeleton s = MakeSkeleton("Body");
  s.ragdoll->InitializeBones();
  // The ragdoll was not enabled before, so the force call itself must switch the colliders; the
  // explosion form is held to the same below.
  s.ragdoll->RagdollForce(Vector3(0.f, 0.f, 100.f));
  EXPECT_FALSE(s.body->enabled());
  EXPECT_FALSE(s.head->enabled());
  Skeleton e = MakeSkeleton("Exploded");
  e.ragdoll->InitializeBones();
  e.ragdoll->RagdollForce(100.f, Vector3(0.f), 5.f, 1.f);
  EXPECT_FALSE(e.body->enabled());
  EXPECT_FALSE(e.head->enabled());
}

}  // namespace
}  // namespace zombietest
