/*
 * Drives a body's animator through the driver component beside it and reads the result back from
 * the animator's own parameters. The fixture puts both components on one object with the shared
 * controller, so each test calls the driver, steps frames of 1/16 s where time matters, and checks
 * what was written. The tests cover poses, skipped repeat writes, timed pulses and movement
 * measured from the change in position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/fixtures/thirdperson/ThirdPersonRig.h"

namespace thirdpersontest {
namespace {

class ThirdPersonAnimatorTest : public ThirdPersonTest {
 protected:
  ThirdPersonAnimatorTest() {
    GameObject* go = GameObject::Create("Skeleton");
    animator = go->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(bodyController.get());
    driver = go->AddComponent<ThirdPersonAnimator>();
  }
  float Head() const { return animator->GetFloat(ThirdPersonAnimator::kHeadHorizontal); }
  float BodyH() const { return animator->GetFloat(ThirdPersonAnimator::kBodyHorizontal); }
  bool Shoot() const { return animator->GetBool(ThirdPersonAnimator::kShoot); }
  bool FullAuto() const { return animator->GetBool(ThirdPersonAnimator::kFullAuto); }
  engine::Animator* animator = nullptr;
  ThirdPersonAnimator* driver = nullptr;
};

TEST_F(ThirdPersonAnimatorTest, EachPoseSetsItsTypeAndHoldsHeadAndBodyItsWay) {
  // The expected head and body values are those left after the pose is applied on top of a known
  // 0.3, which tells "written as 0" apart from "not touched".
  struct Case {
    int type;
    float head, body;  // after starting from 0.3, 0.3
  };
  const std::vector<Case> cases = {
      {0, 0.f, 0.f},    {1, 0.f, 0.f},    {2, -0.8f, 0.6f}, {3, -0.8f, 0.6f}, {4, -0.8f, 0.6f},
      {5, -0.8f, 0.6f}, {6, -0.8f, 0.6f}, {7, -0.8f, 0.6f}, {8, -0.8f, 0.6f}, {9, -0.8f, 0.6f},
      {10, 0.f, 0.f},   {11, 0.3f, 0.3f}, {42, 0.3f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The driver is shared by all cases, so the start values are put back first. Types 11 and 42
    // then keep 0.3, while their number still reaches the animator.
    driver->SetBody(0.3f, 0.3f);
    driver->SetWeaponType(c.type);
    EXPECT_EQ(animator->GetInteger(ThirdPersonAnimator::kWeaponType), c.type);
    EXPECT_FLOAT_EQ(Head(), c.head);
    EXPECT_FLOAT_EQ(BodyH(), c.body);
  }
}

TEST_F(ThirdPersonAnimatorTest, BodyPitchAndAutomaticFireAreWrittenOnlyWhenTheyChange) {
  driver->SetBodyVertical(0.4f);
  EXPECT_FLOAT_EQ(animator->GetFloat(ThirdPersonAnimator::kBodyVertical), 0.4f);
  animator->SetFloat(ThirdPersonAnimator::kBodyVertical, 9.f);  // someone else wrote it
  driver->SetBodyVertical(0.4f);
  EXPECT_FLOAT_EQ(animator->GetFloat(ThirdPersonAnimator::kBodyVertical), 9.f);

  driver->SetAutoShoot(true);
  EXPECT_TRUE(Shoot());
  EXPECT_TRUE(FullAuto());
  // Clearing the bool behind the driver's back makes a repeated write visible: if the second call
  // wrote again, it would turn true.
  animator->SetBool(ThirdPersonAnimator::kShoot, false);
  driver->SetAutoShoot(true);
  EXPECT_FALSE(Shoot());
  driver->SetAutoShoot(false);
  EXPECT_FALSE(FullAuto());
}

TEST_F(ThirdPersonAnimatorTest, ASingleShotPulsesForATenthOfASecondUnlessAutomaticFireHoldsIt) {
  driver->SingleShoot();
  EXPECT_TRUE(Shoot());
  EXPECT_FALSE(FullAuto());
  Frame();  // 0.0625 s
  EXPECT_TRUE(Shoot());
  // The pulse lasts 0.1 s, so it outlives the first frame at 0.0625 s and has ended by the second
  // at 0.125 s.
  Frame();  // 0.125 s
  EXPECT_FALSE(Shoot());

  driver->SingleShoot();
  driver->SetAutoShoot(true);
  // Three frames are 0.1875 s, well past the end of the single shot's pulse, which must not clear
  // the bool that automatic fire now holds.
  Frames(3);
  EXPECT_TRUE(Shoot());

  driver->Reload();
  EXPECT_TRUE(animator->GetBool(ThirdPersonAnimator::kReload));
  Frames(2);
  EXPECT_FALSE(animator->GetBool(ThirdPersonAnimator::kReload));
}

TEST_F(ThirdPersonAnimatorTest, SpeedAndStrafeComeFromTheMoveInTheBodysOwnFrame) {
  engine::Transform* body = driver->transform();
  body->SetEulerAngles(Vector3(0.f, 90.f, 0.f));  // facing +x
  Frame();
  struct Case {
    const char* name;
    Vector3 move;  // per frame of 1/16 s
  };
  const std::vector<Case> cases = {{"forward", {1.f, 0.f, 0.f}},
                                   {"backward", {-0.5f, 0.f, 0.f}},
                                   {"sideways", {0.f, 0.f, 1.f}},
                                   {"standing", {0.f, 0.f, 0.f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    body->SetPosition(body->position() + c.move);
    Frame();
    // One unit in 1/16 s is 16 units a second. Facing +x, the body's right is -z, so "forward"
    // gives speed 16 and strafe 0, and "sideways" gives speed 0 and strafe -16.
    EXPECT_NEAR(animator->GetFloat(ThirdPersonAnimator::kSpeed), glm::dot(c.move, body->forward()) * 16.f, 1e-3f);
    EXPECT_NEAR(animator->GetFloat(ThirdPersonAnimator::kStrafe), glm::dot(c.move, body->right()) * 16.f, 1e-3f);
  }
  // The shipped controller walks on the speed.
  body->SetPosition(body->position() + body->forward());
  Frame();
  EXPECT_EQ(animator->GetCurrentStateName(2), "Forward");
  // The body has not moved since the last frame, so the speed falls to 0 and the walk ends.
  Frame();
  EXPECT_EQ(animator->GetCurrentStateName(2), "Idle");
}

}  // namespace
}  // namespace thirdpersontest
