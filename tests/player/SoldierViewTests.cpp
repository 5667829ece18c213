#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/SoldierView.h"
#include "tests/player/fixtures/thirdperson/ThirdPersonRig.h"

namespace thirdpersontest {
namespace {

class SoldierViewTest : public ThirdPersonTest {
 protected:
  // A soldier at `at` with its animator and, when asked, a rifle in the right hand; its observer
  // reads a scripted state as the soldiers race sets it up.
  void Build(Vector3 at, bool armed = true) {
    GameObject* go = GameObject::Create("Soldier");
    go->SetActive(false);
    go->transform()->SetPosition(at);
    auto* animator = go->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(bodyController.get());
    anim = animator;
    view = go->AddComponent<SoldierView>();
    view->PersonAnimator = go->AddComponent<ThirdPersonAnimator>();
    engine::Transform* hand = GameObject::Create("RightHand", go->transform())->transform();
    if (armed) {
      Definition("Rifle", 3);
      view->Weapon = engine::Instantiate(WeaponTemplate("Rifle", ViewType::Auto1), hand);
    }
    go->SetActive(true);
    soldier = go;
    person = Person(view);
    person->position = at;
    person->weapon = armed ? 3 : 0;
  }
  Vector3 Position() const { return soldier->transform()->position(); }

  GameObject* soldier = nullptr;
  engine::Animator* anim = nullptr;
  SoldierView* view = nullptr;
  ScriptedPerson* person = nullptr;
};

TEST_F(SoldierViewTest, ASoldierGlidesUpToFourUnitsAndIsPlacedWhenFurtherBehind) {
  struct Case {
    float distance;
    bool jumps;
  };
  for (const Case& c : std::vector<Case>{{3.9f, false}, {4.1f, true}}) {
    SCOPED_TRACE(c.distance);
    Build(Vector3(0.f));
    Frame();
    EXPECT_EQ(Position(), Vector3(0.f));  // it starts where it stands
    person->position = Vector3(c.distance, 0.f, 0.f);
    Frames(2);  // the observer's push after 0.1 s, then one step
    if (c.jumps) {
      EXPECT_FLOAT_EQ(Position().x, c.distance);
    } else {
      EXPECT_GT(Position().x, 0.f);
      EXPECT_LT(Position().x, c.distance * 5.f * kFrame * 2.f);
    }
    engine::DestroyImmediate(soldier);
  }
}

TEST_F(SoldierViewTest, ASoldierKeepsItsFacingForAimPointsWithinAboutSevenTenthsOfAUnit) {
  Build(Vector3(0.f));
  view->CmdSetTarget(Vector3(0.6f, 5.f, 0.3f));  // 0.45 horizontally squared
  Frames(32);
  EXPECT_NEAR(soldier->transform()->forward().z, 1.f, 1e-5f);
  view->CmdSetTarget(Vector3(-6.f, 5.f, 0.f));
  Frames(64);
  EXPECT_NEAR(soldier->transform()->forward().x, -1.f, 1e-3f);
}

TEST_F(SoldierViewTest, TheSoldiersAutomaticFireShowsOnItsWeapon) {
  Build(Vector3(0.f));
  GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), "Metal");
  person->target = Vector3(0.f, 0.f, 10.f);
  Frames(2);
  person->shooting = true;
  Frame();
  EXPECT_TRUE(anim->GetBool(ThirdPersonAnimator::kFullAuto));
  EXPECT_GE(Count("Metal(Clone)"), 1);
  int shots = Count("Metal(Clone)");
  Frames(16);  // 600 a minute: each 0.1 s gap ends on the second frame of 1/16 s
  EXPECT_EQ(Count("Metal(Clone)") - shots, 8);
  person->shooting = false;
  Frame();
  EXPECT_FALSE(anim->GetBool(ThirdPersonAnimator::kFullAuto));
  engine::DestroyImmediate(wall);
}

TEST_F(SoldierViewTest, AnUnarmedSoldierStillMovesAndNeverTouchesAWeapon) {
  Build(Vector3(0.f), false);
  person->shooting = true;
  person->spin = true;
  person->atack = 5;
  person->target = Vector3(0.f, 0.f, 10.f);
  person->position = Vector3(2.f, 0.f, 0.f);
  Frames(32);
  EXPECT_NEAR(Position().x, 2.f, 0.05f);
  EXPECT_FALSE(anim->GetBool(ThirdPersonAnimator::kFullAuto));
  EXPECT_EQ(view->target(), Vector3(0.f));  // aim comes only with a weapon
  // Called directly without a weapon, the weapon calls are skipped.
  view->CmdAutoShooting(true);
  view->CmdAtack();
  view->CmdReload();
  view->CmdSpin(true);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
}  // namespace thirdpersontest
