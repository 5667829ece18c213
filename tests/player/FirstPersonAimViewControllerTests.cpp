/*
 * Checks how the crosshair places its five parts and fades its distance indicator. The fixture
 * builds a HUD by hand, links it to a camera look that supplies nothing but a velocity, and steps
 * once before a test acts. Shots arrive through the static onWeaponSpread event and range through
 * the static bulletDistanceValid flag, so no weapon is built. The tests then step physics and
 * compare each part with its recorded rest position.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "player/FirstPersonAimViewController.h"
#include "player/FirstPersonCameraLook.h"
#include "player/FirstPersonWeaponController.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/player/PlayerState.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using Direction = FirstPersonAimViewController::OffsetDirection;
using AimPart = FirstPersonAimViewController::AimPart;

constexpr float kFixedStep = 0.02f;

// The crosshair laid out around (100, 50), with a camera look whose velocity the test sets.
class CrosshairTest : public testsupport::EngineTest {
 protected:
  // The parts get their positions before the closing Step, because that step makes the crosshair
  // take them as defaultPos and fill aimPartsList. A part moved afterwards would be measured from
  // its old rest.
  CrosshairTest() {
    // The look only provides the velocity here: it stays on an inactive object.
    GameObject* head = GameObject::Create("Head");
    head->SetActive(false);
    look = head->AddComponent<FirstPersonCameraLook>();

    GameObject* hud = GameObject::Create("Crosshair");
    crosshair = hud->AddComponent<FirstPersonAimViewController>();
    crosshair->fp_cameraLook = look;
    Part(crosshair->aim.top, "Top", Direction::Up, Vector2(100.f, 60.f));
    Part(crosshair->aim.left, "Left", Direction::Left, Vector2(90.f, 50.f));
    Part(crosshair->aim.right, "Right", Direction::Right, Vector2(110.f, 50.f));
    Part(crosshair->aim.bottom, "Bottom", Direction::Down, Vector2(100.f, 40.f));
    Part(crosshair->aim.center, "Center", Direction::None, Vector2(100.f, 50.f));
    indicator = GameObject::Create("Distance", hud->transform())->AddComponent<engine::CanvasGroup>();
    indicator->SetAlpha(0.f);
    crosshair->distanceIndicator = indicator;
    Step(kFixedStep);
  }

  void Part(AimPart& part, const std::string& name, Direction direction, Vector2 at) {
    auto* rect = GameObject::Create(name, crosshair->transform())->AddComponent<engine::RectTransform>();
    rect->SetAnchoredPosition(at);
    part.rectTransform = rect;
    part.offsetDirection = direction;
  }
  static Vector2 At(const AimPart& part) { return part.rectTransform->anchoredPosition(); }
  // Offsets are taken from the recorded rest position, so the tests don't depend on where the
  // layout puts a part.
  static Vector2 FromRest(const AimPart& part) { return At(part) - part.defaultPos; }

  FirstPersonCameraLook* look = nullptr;
  FirstPersonAimViewController* crosshair = nullptr;
  engine::CanvasGroup* indicator = nullptr;
  testsupport::PlayerState _playerState;
};

TEST_F(CrosshairTest, AShotsSpreadPushesEachPartOutAlongItsDirectionAndItEasesBackToRest) {
  const auto& aim = crosshair->aim;
  ASSERT_EQ(aim.aimPartsList.size(), 5u);
  EXPECT_EQ(aim.top.defaultPos, Vector2(100.f, 60.f));

  // A spread of 5 becomes 50 pixels, ten for each unit. The targets are checked before any step
  // runs, so Invoke itself must set shootPos.
  FirstPersonWeaponController::onWeaponSpread.Invoke(5.f);
  EXPECT_EQ(aim.top.shootPos - aim.top.defaultPos, Vector2(0.f, 50.f));
  EXPECT_EQ(aim.left.shootPos - aim.left.defaultPos, Vector2(-50.f, 0.f));
  EXPECT_EQ(aim.right.shootPos - aim.right.defaultPos, Vector2(50.f, 0.f));
  EXPECT_EQ(aim.bottom.shootPos - aim.bottom.defaultPos, Vector2(0.f, -50.f));
  EXPECT_EQ(aim.center.shootPos, aim.center.defaultPos) << "a part without direction stays";

  Step(kFixedStep);
  // One physics step blends a fifth (0.02 × 10) of the way back.
  EXPECT_NEAR(FromRest(aim.top).y, 40.f, 1e-3f);
  EXPECT_NEAR(FromRest(aim.left).x, -40.f, 1e-3f);
  float last = FromRest(aim.top).y;
  // At four fifths a step, 40 pixels shrink to about 0.00006 after 60 steps. That is still coarser
  // than a float's resolution near 60, so the strict comparison holds up to the last step.
  for (int i = 0; i < 60; ++i) {
    Step(kFixedStep);
    EXPECT_LT(FromRest(aim.top).y, last) << "eases back step by step";
    last = FromRest(aim.top).y;
  }
  EXPECT_NEAR(last, 0.f, 0.01f);
  EXPECT_EQ(At(aim.center), aim.center.defaultPos);
}

TEST_F(CrosshairTest, MovingSpreadsThePartsBySquaredSpeedUpToFifteenPixels) {
  struct Case {
    engine::Vector3 velocity;
    float offset;
  };
  // The offset is 15 times the squared speed, capped at 15: 0.25 gives 3.75, and a speed of 5
  // would give 375. The third case has a vertical share: 0.36 + 0.64 makes 1, whereas z alone
  // would give 9.6.
  const Case cases[] = {
      {{0.f, 0.f, 0.f}, 0.f}, {{0.5f, 0.f, 0.f}, 3.75f}, {{0.f, 0.6f, 0.8f}, 15.f}, {{3.f, 0.f, 4.f}, 15.f}};
  for (const Case& c : cases) {
    look->velocity = c.velocity;
    // Each case starts from the previous one's offset, so it needs these four seconds to settle at
    // its own.
    StepFrames(200, kFixedStep);
    EXPECT_NEAR(FromRest(crosshair->aim.top).y, c.offset, 1e-3f) << c.velocity.x << "," << c.velocity.z;
    EXPECT_NEAR(FromRest(crosshair->aim.right).x, c.offset, 1e-3f);
    EXPECT_NEAR(FromRest(crosshair->aim.bottom).y, -c.offset, 1e-3f);
    EXPECT_EQ(FromRest(crosshair->aim.center), Vector2(0.f));
  }
}

TEST_F(CrosshairTest, TheDistanceIndicatorFadesInWhileAnEnemyIsOutOfRangeAndOutAgain) {
  FirstPersonWeaponController::bulletDistanceValid = false;
  // Alpha starts at 0 from the fixture, so one step of 0.4 of the way lands on 0.4.
  Step(kFixedStep);
  EXPECT_NEAR(indicator->alpha(), 0.4f, 1e-4f) << "0.02 × 20 of the way";
  StepFrames(30, kFixedStep);
  EXPECT_NEAR(indicator->alpha(), 1.f, 1e-3f);
  FirstPersonWeaponController::bulletDistanceValid = true;
  StepFrames(30, kFixedStep);
  EXPECT_NEAR(indicator->alpha(), 0.f, 1e-3f);
}

TEST_F(CrosshairTest, ADisabledCrosshairIgnoresShots) {
  crosshair->SetEnabled(false);
  FirstPersonWeaponController::onWeaponSpread.Invoke(5.f);
  EXPECT_EQ(crosshair->aim.top.shootPos, crosshair->aim.top.defaultPos);
  crosshair->SetEnabled(true);
  // 20 pixels, not 70: the shot missed while disabled is not made up for later.
  FirstPersonWeaponController::onWeaponSpread.Invoke(2.f);
  EXPECT_EQ(crosshair->aim.top.shootPos - crosshair->aim.top.defaultPos, Vector2(0.f, 20.f));
}

TEST_F(CrosshairTest, ASpreadThatIsNoNumberMovesNothing) {
  FirstPersonWeaponController::onWeaponSpread.Invoke(std::numeric_limits<float>::quiet_NaN());
  Step(kFixedStep);
  // NaN equals nothing, itself included, so this equality also proves that no NaN reached the
  // position.
  EXPECT_EQ(At(crosshair->aim.top), crosshair->aim.top.defaultPos);
}

}  // namespace
