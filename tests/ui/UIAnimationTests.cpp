/*
 * Runs the UI animations on a stepped clock and compares the animated value, the events and the
 * played flag with what each one promises. One fixture builds a member from a table row, and the
 * same five tests apply to every row; looped runs, opacity with two targets, activation and shake
 * have tests of their own. Animate takes the member that acts as runner: often the animation
 * itself, but a separate one where an activation's wait must hang on another object.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/UIAnimation.h"

namespace {

using engine::GameObject;
using engine::Vector3;

using OneShotTest = uikit::KitTest;

// A member animating a value of its own object, how to read that value, and what the member
// promises about its runs and events.
struct MemberCase {
  std::string name;
  std::function<UIAnimation*(GameObject*)> make;
  std::function<float(GameObject*)> read;
  float from;
  float to;
  // True if the first run begins after one `delay` instead of at once; with the 0.5 s set in Make
  // the run then lasts from 0.5 to 1.5 s.
  bool firstRunWaitsOneDelay;
  // True if the start event is out by the time Animate returns; for the other rows none is
  // expected, even after the run.
  bool startsAtAnimate;
  // End events for one run with one target; 0 for members that are expected to raise none.
  int endsPerRun;
};

float LocalAngle(GameObject* go, int axis) {
  Vector3 e = go->transform()->localEulerAngles();
  float a = axis == 1 ? e.y : e.z;
  // Folds angles above 180 to negative ones, 350 to -10, so that a small turn either way reads as
  // a small number.
  return a > 180.f ? a - 360.f : a;
}

// The targets a member may point at, all on its own object.
GameObject* Self(GameObject* go) { return go; }
engine::Transform* OwnTransform(GameObject* go) { return go->transform(); }
engine::RectTransform* Rect(GameObject* go) { return engine::RectTransform::Ensure(*go); }
engine::Graphic* NewImage(GameObject* go) { return go->AddComponent<engine::Image>(); }
engine::CanvasGroup* NewGroup(GameObject* go) { return go->AddComponent<engine::CanvasGroup>(); }

// Adds a member of kind T whose target field points at `target(go)`.
template <class T, class Target>
std::function<UIAnimation*(GameObject*)> Targeting(engine::Ref<Target> T::*field, Target* (*target)(GameObject*)) {
  // Both pointers are copied, as the closure outlives this call. T comes from the type of `field`,
  // so the field must be declared by the member's own class: for an inherited one T would be the
  // base.
  return [field, target](GameObject* go) -> UIAnimation* {
    T* member = go->AddComponent<T>();
    member->*field = target(go);
    return member;
  };
}

float LocalX(GameObject* go) { return go->transform()->localPosition().x; }
float LocalZ(GameObject* go) { return go->transform()->localPosition().z; }
float AngleY(GameObject* go) { return LocalAngle(go, 1); }
float AngleZ(GameObject* go) { return LocalAngle(go, 2); }
float ImageAlphaOf(GameObject* go) { return go->GetComponent<engine::Image>()->color().a; }
float GroupAlpha(GameObject* go) { return go->GetComponent<engine::CanvasGroup>()->alpha(); }
float Width(GameObject* go) { return Rect(go)->sizeDelta().x; }
float Height(GameObject* go) { return Rect(go)->sizeDelta().y; }
float AnchoredX(GameObject* go) { return Rect(go)->anchoredPosition().x; }
float AnchoredY(GameObject* go) { return Rect(go)->anchoredPosition().y; }
float UniformScale(GameObject* go) {
  Vector3 s = go->transform()->localScale();
  EXPECT_FLOAT_EQ(s.x, s.y);
  EXPECT_FLOAT_EQ(s.x, s.z);
  return s.x;
}

// Lengths and angles go from 10 to 80, so no angle passes 180 and gets folded by LocalAngle.
// Opacity and scale have smaller ranges, to which the tests of values in mid-run scale their
// tolerance.
std::vector<MemberCase> MemberCases() {
  auto move = [](GameObject* go) -> UIAnimation* {
    auto* m = go->AddComponent<AnimationMove>();
    m->obj = go;
    m->fromPos = {10.f, 0.f, 0.f};
    m->toPos = {80.f, 0.f, 0.f};
    return m;
  };
  auto scale = [](GameObject* go) -> UIAnimation* { return go->AddComponent<UIAnimationScale>(); };
  return {
      {"AnimationMove", move, LocalX, 10.f, 80.f, true, false, 0},
      {"AnimationMoveX", Targeting(&AnimationMoveX::obj, Self), LocalX, 10.f, 80.f, false, false, 0},
      {"AnimationMoveZ", Targeting(&AnimationMoveZ::obj, Self), LocalZ, 10.f, 80.f, false, false, 0},
      {"AnimationRotateY", Targeting(&AnimationRotateY::targetTransform, OwnTransform), AngleY, 10.f, 80.f, true, true,
       0},
      {"AnimationRotateZ", Targeting(&AnimationRotateZ::targetTransform, OwnTransform), AngleZ, 10.f, 80.f, true, false,
       0},
      {"UIAnimationAlphaOfGraphic", Targeting(&UIAnimationAlpha::maskableGraphic, NewImage), ImageAlphaOf, 0.2f, 0.8f,
       false, true, 1},
      {"UIAnimationAlphaOfGroup", Targeting(&UIAnimationAlpha::cg, NewGroup), GroupAlpha, 0.2f, 0.8f, false, true, 1},
      {"UIAnimationExpandX", Targeting(&UIAnimationExpandX::maskRect, Rect), Width, 10.f, 80.f, false, false, 0},
      {"UIAnimationExpandY", Targeting(&UIAnimationExpandY::maskRect, Rect), Height, 10.f, 80.f, false, false, 0},
      {"UIAnimationMoveX", Targeting(&UIAnimationMoveX::rectTransform, Rect), AnchoredX, 10.f, 80.f, false, true, 0},
      {"UIAnimationMoveY", Targeting(&UIAnimationMoveY::rectTransform, Rect), AnchoredY, 10.f, 80.f, false, false, 0},
      {"UIAnimationRotateY", Targeting(&UIAnimationRotateY::rectTransform, Rect), AngleY, 10.f, 80.f, false, false, 0},
      {"UIAnimationRotateZ", Targeting(&UIAnimationRotateZ::rectTransform, Rect), AngleZ, 10.f, 80.f, false, false, 0},
      {"UIAnimationScale", scale, UniformScale, 0.5f, 2.f, false, true, 1},
  };
}

class MemberTest : public uikit::KitTest, public ::testing::WithParamInterface<MemberCase> {
 protected:
  // The member on a fresh object, one run of 1 s, linear, runs 0.5 s apart.
  UIAnimation* Make(GameObject*& go, bool active = true) {
    go = GameObject::Create("Animated");
    // Done before the member is added, so that with `active` false the first enabling happens in
    // the test, after the settings are made.
    go->SetActive(active);
    UIAnimation* member = GetParam().make(go);
    member->from = GetParam().from;
    member->to = GetParam().to;
    member->animationTime = 1.f;
    member->delay = 0.5f;
    member->onAnimationStarted += [this] { ++started; };
    member->onAnimationEnded += [this] { ++ended; };
    return member;
  }
  // The value at `t` seconds after Animate of one linear run from `from` to `to` over 1 s.
  float Expected(float t) const {
    const MemberCase& c = GetParam();
    float begin = c.firstRunWaitsOneDelay ? 0.5f : 0.f;
    // Clamping holds the value at `from` before the run and at `to` after it. At t = 0.75 a row
    // from 10 to 80 expects 10 + 70 * 0.75 = 62.5, or with the delay 10 + 70 * 0.25 = 27.5.
    float progress = std::clamp(t - begin, 0.f, 1.f);
    return c.from + (c.to - c.from) * progress;
  }

  int started = 0;
  int ended = 0;
};

TEST_P(MemberTest, ValueOverTimeFollowsOneRunOnTheManualClock) {
  GameObject* go = nullptr;
  UIAnimation* member = Make(go);
  member->Animate(member);
  EXPECT_TRUE(member->animationPlayed());
  EXPECT_EQ(started, GetParam().startsAtAnimate ? 1 : 0);

  float tolerance = std::abs(GetParam().to - GetParam().from) * 1e-3f;
  // Undelayed runs end at 1 s and delayed ones at 1.5 s; the sample at 2 s shows that the value
  // stays at its end after either.
  for (float t : {0.f, 0.25f, 0.5f, 0.75f, 1.f, 1.25f, 1.5f, 2.f}) {
    AdvanceTo(t);
    EXPECT_NEAR(GetParam().read(go), Expected(t), tolerance) << "at " << t << " s";
  }
  EXPECT_EQ(ended, GetParam().endsPerRun);
  EXPECT_EQ(started, GetParam().startsAtAnimate ? 1 : 0) << "the start is raised once, not per run";
}

TEST_P(MemberTest, RunsOnRealTimeWhileTheGameIsPaused) {
  GameObject* go = nullptr;
  UIAnimation* member = Make(go);
  // Game time stands still at scale 0, so the end value can be reached only on unscaled time; 2 s
  // also covers the delayed rows, done at 1.5 s.
  engine::Time::SetTimeScale(0.f);
  member->Animate(member);
  AdvanceTo(2.f);
  EXPECT_NEAR(GetParam().read(go), GetParam().to, 1e-3f);
}

TEST_P(MemberTest, ForcedStartValueAppliesOnEnableUntilPlayedAndAgainAfterReset) {
  GameObject* go = nullptr;
  UIAnimation* member = Make(go, false);
  member->forceStartValue = true;
  float before = GetParam().read(go);
  // If the object already stood at `from`, the check after enabling would prove nothing.
  ASSERT_NE(before, GetParam().from);

  go->SetActive(true);
  EXPECT_NEAR(GetParam().read(go), GetParam().from, 1e-3f);

  member->Animate(member);
  AdvanceTo(2.f);
  // Off and on again gives a second enabling, now with the played flag set. Reset below clears the
  // flag, and the same toggle then applies the start value.
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_NEAR(GetParam().read(go), GetParam().to, 1e-3f) << "a played animation keeps its end value when enabled";

  member->Reset();
  EXPECT_FALSE(member->animationPlayed());
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_NEAR(GetParam().read(go), GetParam().from, 1e-3f);
}

TEST_P(MemberTest, WithoutForcedStartValueEnablingLeavesTheTarget) {
  GameObject* go = nullptr;
  Make(go, false);
  float before = GetParam().read(go);
  go->SetActive(true);
  EXPECT_FLOAT_EQ(GetParam().read(go), before);
}

TEST_P(MemberTest, ResetMidwayFreezesTheValueAndRaisesNoEnd) {
  GameObject* go = nullptr;
  UIAnimation* member = Make(go);
  member->Animate(member);
  // Both choices are half of the run, 0.5 s after a start at 0.5 s or at 0, so a row from 10 to 80
  // stops at 45.
  float midway = GetParam().firstRunWaitsOneDelay ? 1.f : 0.5f;
  AdvanceTo(midway);
  member->Reset();
  float frozen = GetParam().read(go);
  EXPECT_NEAR(frozen, Expected(midway), std::abs(GetParam().to - GetParam().from) * 1e-3f);
  AdvanceTo(3.f);
  EXPECT_FLOAT_EQ(GetParam().read(go), frozen);
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(engine::Tweens::IsTweening(go));
}

INSTANTIATE_TEST_SUITE_P(Members, MemberTest, ::testing::ValuesIn(MemberCases()),
                         [](const ::testing::TestParamInfo<MemberCase>& info) { return info.param.name; });

// ---- runs of one Animate

struct LoopCase {
  std::string name;
  float at;
  float moveX;     // UIAnimationMoveX: runs at 0, 1 and 2 s
  float moveFrom;  // AnimationMove: runs at 1, 2 and 3 s, each from where the object stands
  bool moveStillTweening;
};

class LoopTest : public uikit::KitTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, LoopedRunsStartOneDelayApart) {
  GameObject* rectGo = GameObject::Create("Rect");
  auto* moveX = rectGo->AddComponent<UIAnimationMoveX>();
  moveX->rectTransform = engine::RectTransform::Ensure(*rectGo);
  GameObject* objGo = GameObject::Create("Obj");
  auto* move = objGo->AddComponent<AnimationMove>();
  move->obj = objGo;
  move->fromPos = {0.f, 0.f, 0.f};
  move->toPos = {100.f, 0.f, 0.f};
  for (UIAnimation* m : std::vector<UIAnimation*>{moveX, move}) {
    m->from = 0.f;
    m->to = 100.f;
    m->loopCount = 3;
    m->delay = 1.f;
    m->animationTime = 1.f;
  }
  moveX->Animate(moveX);
  move->Animate(move);

  AdvanceTo(GetParam().at);
  EXPECT_NEAR(moveX->rectTransform->anchoredPosition().x, GetParam().moveX, 0.1f);
  EXPECT_NEAR(objGo->transform()->localPosition().x, GetParam().moveFrom, 0.1f);
  // An object counts as tweening while its tween still waits: at 0.5 s AnimationMove has not
  // begun, yet true is expected.
  EXPECT_EQ(engine::Tweens::IsTweening(objGo), GetParam().moveStillTweening);
}

// UIAnimationMoveX returns to 0 for each run, so it reads 50 at 0.5, 1.5 and 2.5 s. AnimationMove
// covers its 100 in the run from 1 to 2 s; the runs from 2 and 3 s start at 100 and go nowhere,
// but still count as tweening until 4 s.
INSTANTIATE_TEST_SUITE_P(Runs, LoopTest,
                         ::testing::Values(LoopCase{"Before", 0.5f, 50.f, 0.f, true},
                                           LoopCase{"SecondRunOfMoveX", 1.5f, 50.f, 50.f, true},
                                           LoopCase{"ThirdRunOfMoveX", 2.5f, 50.f, 100.f, true},
                                           LoopCase{"LastRunOfMove", 3.5f, 100.f, 100.f, true},
                                           LoopCase{"AllDone", 4.25f, 100.f, 100.f, false}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

TEST_F(OneShotTest, AlphaWithBothTargetsEndsTwicePerRun) {
  GameObject* go = GameObject::Create("Panel");
  auto* alpha = go->AddComponent<UIAnimationAlpha>();
  alpha->maskableGraphic = go->AddComponent<engine::Image>();
  alpha->cg = go->AddComponent<engine::CanvasGroup>();
  alpha->from = 0.f;
  alpha->to = 1.f;
  alpha->animationTime = 0.5f;
  alpha->loopCount = 2;
  alpha->delay = 0.5f;
  int ended = 0;
  alpha->onAnimationEnded += [&] { ++ended; };
  alpha->Animate(alpha);
  // The runs last from 0 to 0.5 s and from 0.5 to 1 s. The image and the group each raise an end,
  // so one finished run gives 2 and both give 4.
  AdvanceTo(0.75f);
  EXPECT_EQ(ended, 2);
  AdvanceTo(1.5f);
  EXPECT_EQ(ended, 4);
  EXPECT_FLOAT_EQ(alpha->cg->alpha(), 1.f);
  EXPECT_FLOAT_EQ(alpha->maskableGraphic->color().a, 1.f);
}

TEST_F(OneShotTest, AMemberWithoutItsTargetIsLoggedAndAnimatesNothing) {
  GameObject* go = GameObject::Create("Empty");
  auto* moveY = go->AddComponent<UIAnimationMoveY>();
  moveY->animationTime = 1.f;
  moveY->Animate(moveY);
  AdvanceTo(1.5f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "AnimateAnchoredPositionY needs a target"));

  // The optional targets of the opacity animation are skipped silently.
  auto* alpha = go->AddComponent<UIAnimationAlpha>();
  logs().Clear();
  alpha->Animate(alpha);
  AdvanceTo(3.f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// ---- activation

struct ActivateCase {
  std::string name;
  bool disableAfter;
  float at;
  bool active;
  int started;
  int ended;
};

// An activation of `target` after 1 s for 1 s, and a runner of its own for it.
struct Activation {
  Activation(bool targetActive) {
    // Serves only as the object that carries the wait; its own scale animation is not started.
    runner = GameObject::Create("Runner")->AddComponent<UIAnimationScale>();
    target = GameObject::Create("Target");
    target->SetActive(targetActive);
    activate = GameObject::Create("Activate")->AddComponent<AnimationObjectActivate>();
    activate->obj = target;
    activate->fromState = targetActive;
    activate->toState = !targetActive;
    activate->delay = 1.f;
    activate->animationTime = 1.f;
  }
  UIAnimation* runner;
  GameObject* target;
  AnimationObjectActivate* activate;
};

class ActivateTest : public uikit::KitTest, public ::testing::WithParamInterface<ActivateCase> {};

TEST_P(ActivateTest, ActivatesAfterTheDelayOnTheRunnerAndEnds) {
  auto [runner, target, activate] = Activation(false);
  activate->disableAfter = GetParam().disableAfter;
  activate->loopCount = 5;  // not used: one run
  int started = 0;
  int ended = 0;
  activate->onAnimationStarted += [&] { ++started; };
  activate->onAnimationEnded += [&] { ++ended; };

  activate->Animate(runner);
  AdvanceTo(GetParam().at);
  EXPECT_EQ(target->activeSelf(), GetParam().active);
  EXPECT_EQ(started, GetParam().started);
  EXPECT_EQ(ended, GetParam().ended);
}

// The delay ends at 1 s and the run at 2 s, so the samples at 0.9, 1.1, 1.9 and 2.2 s lie on
// either side of both. By 5 s a second loop would have raised more events; one of each is
// expected.
INSTANTIATE_TEST_SUITE_P(Activation, ActivateTest,
                         ::testing::Values(ActivateCase{"WaitsTheDelay", false, 0.9f, false, 0, 0},
                                           ActivateCase{"ActiveAfterTheDelay", false, 1.1f, true, 1, 0},
                                           ActivateCase{"StaysActive", false, 2.2f, true, 1, 1},
                                           ActivateCase{"DisabledAfter", true, 2.2f, false, 1, 1},
                                           ActivateCase{"StillActiveBeforeTheEnd", true, 1.9f, true, 1, 0},
                                           ActivateCase{"OnceOnly", true, 5.f, false, 1, 1}),
                         [](const ::testing::TestParamInfo<ActivateCase>& info) { return info.param.name; });

TEST_F(OneShotTest, ResettingAWaitingActivationRestoresTheStartStateAndNeverApplies) {
  auto [runner, target, activate] = Activation(true);
  int started = 0;
  activate->onAnimationStarted += [&] { ++started; };
  activate->Animate(activate);
  AdvanceTo(0.5f);
  // Turned off by hand, so that an active target after Reset can come only from Reset restoring
  // `fromState`.
  target->SetActive(false);
  activate->Reset();
  EXPECT_TRUE(target->activeSelf());
  AdvanceTo(3.f);
  EXPECT_TRUE(target->activeSelf());
  EXPECT_EQ(started, 0);
}

TEST_F(OneShotTest, ActivationWaitEndsWithItsRunner) {
  auto [runner, target, activate] = Activation(false);
  activate->Animate(runner);
  AdvanceTo(0.5f);
  // The wait lives on the runner, not on the activation: switching off the runner's object at 0.5
  // s cancels the change due at 1 s.
  runner->gameObject()->SetActive(false);
  AdvanceTo(2.f);
  EXPECT_FALSE(target->activeSelf());
}

// ---- shake

TEST_F(OneShotTest, ShakeStaysWithinItsAmplitudeEndsStraightAndLeavesTheAmplitudeLowered) {
  GameObject* go = GameObject::Create("Shaken");
  auto* shake = go->AddComponent<AnimationShake>();
  shake->obj = go;
  shake->amplitude = 1.f;
  shake->animationTime = 0.31f;  // 11 steps of 0.03 s
  int started = 0;
  int ended = 0;
  shake->onAnimationStarted += [&] { ++started; };
  shake->onAnimationEnded += [&] { ++ended; };

  auto shakeOnce = [&](float expectedAmplitude) {
    shake->Animate(shake);
    // Holds for both calls, with 1 and 0 the first time and 2 and 1 the second, and shows that the
    // start is raised inside Animate.
    EXPECT_EQ(started, ended + 1);
    bool moved = false;
    // The bound of 20 lets a shake that never ends fail the checks below instead of hanging; 11
    // steps are enough.
    for (int i = 0; i < 20 && ended < started; ++i) {
      engine::Quaternion q = go->transform()->localRotation();
      if (std::abs(q.w) < 1.f - 1e-7f) moved = true;
      // Each random angle is at most the amplitude, so the whole turn is at most √3 of it.
      float turn = 2.f * std::acos(std::min(1.f, std::abs(q.w))) * 57.29578f;
      // The turn is twice the arc cosine of |w|, in degrees. The absolute value treats q and -q as
      // the same rotation, and the cap at 1 keeps rounding from giving acos a value outside its
      // range. For amplitude 1 the limit is about 1.73 degrees.
      EXPECT_LE(turn, expectedAmplitude * 1.7321f + 1e-3f);
      Step(AnimationShake::kStep);
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(ended, started);
    EXPECT_FLOAT_EQ(go->transform()->localRotation().w, 1.f);
  };
  shakeOnce(1.f);
  // Each step takes kStep / 10 off the amplitude: 11 * 0.03 / 10 = 0.033, so 1 falls to 0.967, and
  // the second shake starts there and ends at 0.934.
  EXPECT_NEAR(shake->amplitude, 1.f - 11 * AnimationShake::kStep / 10.f, 1e-4f);
  float second = shake->amplitude;
  shakeOnce(second);
  EXPECT_NEAR(shake->amplitude, second - 11 * AnimationShake::kStep / 10.f, 1e-4f);
}

TEST_F(OneShotTest, ShakeResetStopsAndStraightens) {
  GameObject* go = GameObject::Create("Shaken");
  auto* shake = go->AddComponent<AnimationShake>();
  shake->obj = go;
  shake->amplitude = 5.f;
  shake->animationTime = 1.f;
  int ended = 0;
  shake->onAnimationEnded += [&] { ++ended; };
  shake->Animate(shake);
  AdvanceTo(0.2f);
  // The shake would last 1 s and is stopped at 0.2 s, so the straight rotation checked below comes
  // from Reset and not from the normal end.
  shake->Reset();
  EXPECT_FALSE(shake->animationPlayed());
  EXPECT_FLOAT_EQ(go->transform()->localRotation().w, 1.f);
  AdvanceTo(2.f);
  EXPECT_FLOAT_EQ(go->transform()->localRotation().w, 1.f);
  EXPECT_EQ(ended, 0);
}

}  // namespace
