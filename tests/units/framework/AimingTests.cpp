/*
 * Checks how a unit's bones are turned so that its gun points at a target, through the handler and
 * through the bare solver. The fixture builds a small skeleton, marks its parts, and lets the
 * handler find them in `Init` or on the first frame. A step then runs the solver, and the tests
 * measure the angle left between barrel and target or compare bone poses. No animation plays here,
 * so the pose the bones start with counts as the animated one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/AimIK.h"
#include "units/framework/AimSolver.h"
#include "units/framework/IKHandler.h"
#include "units/framework/IKHelper.h"

namespace {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using UniUnit::IKHelperType;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Given to the bare solver by hand but never to the handler, so the angles measured in the
// handler's tests hold only while the handler aims with this same axis.
const Vector3 kAimAxis{0.f, -1.f, 0.f};

struct Pose {
  Vector3 position;
  Quaternion rotation;
};

// A unit with a skin of three bones (spine, chest, arm), a gun on the arm whose local -y is its
// barrel, pointing forward (+z) in the animated pose, and an aim rotator carrying the target.
class AimingTest : public testsupport::EngineTest {
 protected:
  // The order of these fields matters: members are initialised in the order they are declared, and
  // each child needs its parent to exist already.
  engine::GameObject* unit = engine::GameObject::Create("unit");
  Transform* spine = Child(unit->transform(), "spine", {0.f, 1.f, 0.f});
  Transform* chest = Child(spine, "chest", {0.f, 0.4f, 0.f});
  Transform* arm = Child(chest, "arm", {0.3f, 0.3f, 0.f});
  // The offsets add up to a gun at (0.3, 1.7, 0.4) in the unit's space: 1 + 0.4 + 0.3 gives the
  // height, which is also the rotator's.
  Transform* gun = Child(arm, "gun", {0.f, 0.f, 0.4f});
  Transform* rotator = Child(unit->transform(), "rotator", {0.f, 1.7f, 0.f});
  Transform* target = Child(rotator, "target", {0.f, 0.f, 100.f});

  // Turns local -y onto +z. The bones above have no rotation of their own, so the barrel points
  // forward in the world too.
  AimingTest() { gun->SetLocalRotation(glm::rotation(kAimAxis, Vector3{0.f, 0.f, 1.f})); }

  // The position is set after the parent and is local to it, so the offsets of a chain add up.
  static Transform* Child(Transform* parent, const char* name, Vector3 position) {
    Transform* child = engine::GameObject::Create(name)->transform();
    child->SetParent(parent, false);
    child->SetLocalPosition(position);
    return child;
  }
  static void Mark(Transform* where, IKHelperType type) {
    where->gameObject()->AddComponent<UniUnit::IKHelper>()->type = type;
  }
  // Must run before the handler looks for its parts. Leaving out the rotator gives a skin the
  // handler refuses.
  void MarkAll(bool withRotator = true) {
    Mark(spine, IKHelperType::BaseBone);
    Mark(chest, IKHelperType::BaseBone2);
    Mark(arm, IKHelperType::AimBone);
    Mark(gun, IKHelperType::AimTransform);
    Mark(target, IKHelperType::AimTarget);
    if (withRotator) Mark(rotator, IKHelperType::AimRotator);
  }
  // Calls `Init` at once, so markers added afterwards are not part of this first search.
  UniUnit::IKHandler* AddHandler() {
    auto* handler = unit->AddComponent<UniUnit::IKHandler>();
    handler->Init();
    return handler;
  }
  Vector3 Barrel() const { return gun->rotation() * kAimAxis; }
  // Measured from where the gun is now, since turning the bones also moves the gun.
  float MissDegrees(const Transform* at) const {
    return engine::math::Angle(Barrel(), at->position() - gun->position());
  }
  // Takes local poses, so a bone that merely follows its parent counts as unchanged.
  std::vector<Pose> Bones() const {
    std::vector<Pose> poses;
    for (const Transform* bone : {spine, chest, arm}) poses.push_back({bone->localPosition(), bone->localRotation()});
    return poses;
  }
  static void ExpectSamePose(const std::vector<Pose>& expected, const std::vector<Pose>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(glm::length(expected[i].position - actual[i].position), 0.f, 1e-5f) << "bone " << i;
      // A quaternion and its negative describe the same rotation, hence the absolute value of the
      // dot product.
      EXPECT_NEAR(std::abs(glm::dot(expected[i].rotation, actual[i].rotation)), 1.f, 1e-5f) << "bone " << i;
    }
  }
};

TEST_F(AimingTest, TheWeightTurnsTheBarrelThatShareOfTheWayToTheTarget) {
  MarkAll();
  auto* handler = AddHandler();
  ASSERT_TRUE(handler->initialized());
  const std::vector<Pose> animated = Bones();
  // 40 degrees to the side of the animated aim, far enough for the gun's own shift not to count.
  target->SetLocalPosition(Vector3{std::sin(glm::radians(40.f)), 0.f, std::cos(glm::radians(40.f))} * 100.f);
  const Vector3 animatedBarrel = Barrel();
  ASSERT_NEAR(MissDegrees(target), 40.f, 0.5f);

  struct Case {
    float weight;
    float missDegrees;  // left between the barrel and the target
  };
  // Weight 0 comes again at the end, to show that the bones go back to the animated pose after a
  // full turn.
  for (const Case& c : {Case{0.f, 40.f}, Case{0.5f, 20.f}, Case{1.f, 0.f}, Case{0.f, 40.f}}) {
    SCOPED_TRACE(c.weight);
    handler->SetTargetMainWeight(c.weight);
    Step();
    EXPECT_NEAR(MissDegrees(target), c.missDegrees, 0.5f);
    // At weight 0.5, 20 degrees are left and 20 are turned. Both hold together only if the barrel
    // moves along the direct way to the target.
    EXPECT_NEAR(engine::math::Angle(animatedBarrel, Barrel()), 40.f - c.missDegrees, 0.5f) << "turned towards it";
    if (c.weight == 0.f) ExpectSamePose(animated, Bones());
  }
}

TEST_F(AimingTest, FullWeightHitsANearTargetAndTheArmTurnsMost) {
  MarkAll();
  auto* handler = AddHandler();
  // Puts the target at (-1.5, 0.9, 1.2) in the unit's space, about 2.1 from the gun. At that range
  // the gun's own shift changes the direction noticeably, so a single turn would miss.
  target->SetLocalPosition({-1.5f, -0.8f, 1.2f});
  handler->SetTargetMainWeight(1.f);
  Step();
  EXPECT_LT(MissDegrees(target), 1.f) << "the iterations make up for the gun moving with the bones";
  const float spineTurn = glm::degrees(glm::angle(spine->localRotation()));
  const float armTurn = glm::degrees(glm::angle(arm->localRotation()));
  EXPECT_GT(spineTurn, 1.f) << "the chain shares the turn";
  EXPECT_GT(armTurn, spineTurn);
}

TEST_F(AimingTest, ATargetStraightBehindIsStillReached) {
  MarkAll();
  auto* handler = AddHandler();
  // Barrel and target direction are opposite here, so their cross product is zero and gives no
  // axis to turn about.
  target->SetPosition(gun->position() - Vector3{0.f, 0.f, 50.f});
  handler->SetTargetMainWeight(1.f);
  Step();
  EXPECT_LT(MissDegrees(target), 1.f);
}

TEST_F(AimingTest, EachFrameSolvesFromTheAnimatedPoseWithoutCreeping) {
  MarkAll();
  auto* handler = AddHandler();
  target->SetLocalPosition({30.f, 10.f, 60.f});
  // Half weight makes creeping visible: solving from the last result would cover 50, then 75, then
  // 87.5 percent of the way. At full weight the barrel would already be on the target.
  handler->SetTargetMainWeight(0.5f);
  Step();
  const std::vector<Pose> first = Bones();
  StepFrames(5);
  ExpectSamePose(first, Bones());
}

TEST_F(AimingTest, TheSweepOfTheRotatorCarriesTheAim) {
  MarkAll();
  auto* handler = AddHandler();
  handler->SetTargetMainWeight(1.f);
  handler->SetRotation(glm::angleAxis(glm::radians(30.f), engine::math::Up()));
  EXPECT_NEAR(glm::degrees(glm::angle(rotator->localRotation())), 30.f, 1e-3f);
  Step();
  EXPECT_LT(MissDegrees(target), 1.f);
  // The barrel is flattened onto the ground plane to read its yaw alone. The gun sits off the
  // rotator's axis, but that is little against a target 100 away.
  EXPECT_NEAR(engine::math::Angle(Vector3{0.f, 0.f, 1.f}, Vector3{Barrel().x, 0.f, Barrel().z}), 30.f, 1.f);
}

TEST_F(AimingTest, WeightsOutsideTheRangeAreHeldAtItsBounds) {
  MarkAll();
  auto* handler = AddHandler();
  struct Case {
    float written, read;
  };
  // NaN needs a case of its own: comparisons with it are false, so clamping by comparisons alone
  // could let it through to the bones.
  for (const Case& c : {Case{0.25f, 0.25f}, Case{-1.f, 0.f}, Case{2.f, 1.f}, Case{kNaN, 0.f},
                        Case{std::numeric_limits<float>::infinity(), 1.f}}) {
    SCOPED_TRACE(c.written);
    handler->SetTargetMainWeight(c.written);
    EXPECT_EQ(handler->targetMainWeight(), c.read);
    Step();
    EXPECT_TRUE(engine::math::Finite(Barrel()));
  }
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "aim weight that is not a number is taken as 0"));
}

TEST_F(AimingTest, TheFirstFrameFindsTheChainWhenNothingDidBefore) {
  // The component is added before the markers and `Init` is not called, so the set-up is left to
  // the first step.
  auto* handler = unit->AddComponent<UniUnit::IKHandler>();
  MarkAll();
  EXPECT_FALSE(handler->initialized());
  Step();
  EXPECT_TRUE(handler->initialized());
  EXPECT_NE(unit->GetComponent<UniUnit::AimIK>(), nullptr);
}

TEST_F(AimingTest, ASkinMissingAnyMarkerGetsNoSolver) {
  MarkAll(/*withRotator=*/false);
  auto* handler = AddHandler();
  Step();
  EXPECT_FALSE(handler->initialized());
  EXPECT_EQ(unit->GetComponent<UniUnit::AimIK>(), nullptr);
  // Without a solver the setters do nothing, and the weight reads 0 whatever was written.
  handler->SetTargetMainWeight(1.f);
  EXPECT_EQ(handler->targetMainWeight(), 0.f);
  handler->SetRotation(glm::angleAxis(1.f, engine::math::Up()));
  const std::vector<Pose> before = Bones();
  target->SetLocalPosition({50.f, 0.f, 50.f});
  Step();
  ExpectSamePose(before, Bones());
  EXPECT_EQ(rotator->localRotation(), engine::math::Identity()) << "no rotator was found to turn";
}

TEST_F(AimingTest, SetRotationBeforeTheSolverIsSetUpChangesNothing) {
  MarkAll();
  auto* handler = unit->AddComponent<UniUnit::IKHandler>();
  // The rotator is already known here, yet the rotation is not applied: what counts is that the
  // solver is set up, not that the field is filled.
  handler->aimRotator = rotator;
  handler->SetRotation(glm::angleAxis(1.f, engine::math::Up()));
  EXPECT_EQ(rotator->localRotation(), engine::math::Identity());
  handler->Init();
  ASSERT_TRUE(handler->initialized());
  handler->SetRotation(Quaternion{kNaN, 0.f, 0.f, 0.f});
  EXPECT_EQ(rotator->localRotation(), engine::math::Identity()) << "a broken rotation is refused";
}

TEST_F(AimingTest, AFieldSetBeforehandWinsOverItsMarker) {
  MarkAll();
  Transform* other = Child(unit->transform(), "other", {-20.f, 1.f, 20.f});
  auto* handler = unit->AddComponent<UniUnit::IKHandler>();
  handler->target = other;
  handler->Init();
  EXPECT_EQ(handler->target.get(), other);
  EXPECT_EQ(handler->aimBone.get(), arm) << "the empty ones come from the markers";
  handler->SetTargetMainWeight(1.f);
  Step();
  EXPECT_LT(MissDegrees(other), 1.f);
}

TEST_F(AimingTest, TheFirstMarkerOfATypeInTheHierarchyIsTaken) {
  Transform* decoy = Child(arm, "decoy", {0.f, 0.f, 1.f});
  // This marker is added before the gun's, but the gun is the earlier child of the arm. Taking the
  // gun shows that the place in the hierarchy decides, not the time of adding.
  Mark(decoy, IKHelperType::AimTransform);  // deeper in the hierarchy than the gun's marker
  MarkAll();
  Mark(Child(unit->transform(), "late", {}), IKHelperType::BaseBone);
  auto* handler = AddHandler();
  EXPECT_EQ(handler->baseBone.get(), spine);
  EXPECT_EQ(handler->aimTransform.get(), gun);
}

TEST_F(AimingTest, InitAgainBeforeTheFirstFrameKeepsOneSolver) {
  MarkAll();
  auto* handler = AddHandler();  // the assembly's call; Start makes the second
  handler->SetTargetMainWeight(0.7f);
  Step();
  // A repeated set-up must neither add a second solver nor reset the weight of 0.7 already
  // written.
  handler->Init();
  EXPECT_EQ(unit->GetComponents<UniUnit::AimIK>().size(), 1u);
  EXPECT_FLOAT_EQ(handler->targetMainWeight(), 0.7f);
}

TEST_F(AimingTest, AClonedUnitAimsItsOwnBones) {
  MarkAll();
  auto* handler = AddHandler();
  const std::vector<Pose> original = Bones();
  auto* clone = engine::Instantiate(unit);
  auto* cloneHandler = clone->GetComponent<UniUnit::IKHandler>();
  ASSERT_NE(cloneHandler, nullptr);
  Transform* cloneGun = cloneHandler->aimTransform.get();
  ASSERT_NE(cloneGun, nullptr);
  // The clone's handler must refer to the clone's own gun. A reference still pointing into the
  // original would turn the wrong unit's bones.
  EXPECT_TRUE(cloneGun->IsChildOf(clone->transform()));
  cloneHandler->target->SetLocalPosition({60.f, 0.f, 60.f});
  cloneHandler->SetTargetMainWeight(1.f);
  Step();
  EXPECT_LT(
      engine::math::Angle(cloneGun->rotation() * kAimAxis, cloneHandler->target->position() - cloneGun->position()),
      1.f);
  ExpectSamePose(original, Bones());
  EXPECT_EQ(handler->targetMainWeight(), 0.f);
}

TEST_F(AimingTest, ADestroyedSkinLeavesNothingToAim) {
  MarkAll();
  auto* handler = AddHandler();
  handler->SetTargetMainWeight(1.f);
  // Takes the chest, arm and gun along, as they hang below the spine. The weight stays at 1, so
  // the frames that follow run with the chain gone.
  engine::Destroy(spine->gameObject());
  StepFrames(3);
  EXPECT_EQ(handler->aimBone.get(), nullptr);
}

// The solver on its own: what it refuses leaves the pose as it was.
TEST_F(AimingTest, TheSolverRefusesWhatItCannotAim) {
  struct Case {
    const char* what;
    bool chain;
    Vector3 axis;
    Vector3 targetAt;  // world; at the gun itself when zero and `atGun`
    bool atGun;
  };
  const Case cases[] = {
      {"no chain", false, kAimAxis, {10.f, 0.f, 10.f}, false},
      {"zero axis", true, {0.f, 0.f, 0.f}, {10.f, 0.f, 10.f}, false},
      {"NaN axis", true, {kNaN, 0.f, 0.f}, {10.f, 0.f, 10.f}, false},
      {"target on the gun", true, kAimAxis, {}, true},
      {"NaN target", true, kAimAxis, {kNaN, 0.f, 1.f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new solver for each case, so that no weight, axis or error already written carries over.
    UniUnit::AimSolver solver;
    if (c.chain) {
      ASSERT_TRUE(solver.SetBones({spine, chest, arm}));
    }
    solver.target = target;
    solver.aimTransform = gun;
    solver.axis = c.axis;
    solver.SetWeight(1.f);
    target->SetPosition(c.atGun ? gun->position() : c.targetAt);
    const std::vector<Pose> before = Bones();
    EXPECT_FALSE(solver.Solve());
    EXPECT_FALSE(solver.Solve()) << "the next frame alike";
    ExpectSamePose(before, Bones());
  }
  // Two cases have a bad axis, the zero one and the NaN one. Each calls `Solve` twice but writes
  // one line, so the count is 2 and not 4.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "aim axis is zero or not finite"), 2) << "once per solver";
}

TEST_F(AimingTest, AChainWithAMissingBoneIsRefusedWithAnError) {
  UniUnit::AimSolver solver;
  EXPECT_FALSE(solver.SetBones({}));
  EXPECT_FALSE(solver.SetBones({spine, nullptr, arm}));
  // A refused chain leaves no bones behind, not even the valid ones around the gap.
  EXPECT_EQ(solver.boneCount(), 0u);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "bone chain is empty or holds a missing bone"));
}

}  // namespace
