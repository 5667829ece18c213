/*
 * Drives three layout components and a canvas size controller through a simulated screen and frame
 * clock, and checks what they write to scalers, scales and rectangles. The parameterised suites
 * feed a table of cases to one test body, while the single tests follow a component over several
 * frames. Components whose set-up depends on their fields are added to an inactive object,
 * configured, and only then activated. After that a change of screen size or field takes effect in
 * the next Step, so each expectation comes after the step that should have applied it.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/LayoutComponents.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

using LayoutTest = uikit::KitTest;

// ---- reference resolution by aspect

struct CanvasCase {
  // Becomes the suffix of the generated test name through the lambda at the end of the suite, so
  // it must be unique in its table and hold only letters, digits and underscores.
  std::string name;
  Vector2 screen;
  Vector2 reference;
  // 1 makes the scaler follow the height and 0 the width; the controller is expected to pick one
  // of these two extremes.
  float match;
  float scaleFactor;
};

class CanvasSizeTest : public LayoutTest, public ::testing::WithParamInterface<CanvasCase> {};

TEST_P(CanvasSizeTest, ReferenceResolutionAndMatchFollowTheAspect) {
  // The size is set before the controller exists, and no Step follows, so the expectations cover
  // what the controller applies as soon as it is added.
  engine::Canvas::SetScreenSize(GetParam().screen);
  GameObject* go = GameObject::Create("Canvas");
  auto* canvas = go->AddComponent<engine::Canvas>();
  auto* scaler = go->AddComponent<engine::CanvasScaler>();
  scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
  auto* controller = go->AddComponent<CanvasSizeController>();

  // The width is derived from the aspect ratio and so gets a tolerance; the height stays at the
  // default and is compared more tightly.
  EXPECT_NEAR(scaler->referenceResolution().x, GetParam().reference.x, 0.05f);
  EXPECT_FLOAT_EQ(scaler->referenceResolution().y, GetParam().reference.y);
  EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight(), GetParam().match);
  EXPECT_EQ(controller->matchWidth(), GetParam().match == 0.f);
  EXPECT_NEAR(canvas->scaleFactor(), GetParam().scaleFactor, 1e-4f);
}

// From 16:9 upward the reference keeps its height and widens: 2520x1080 gives 1080 * 2520 / 1080 =
// 2520, matched by height, scale 1080 / 1080 = 1. Below 16:9 the default 1920x1080 stays and the
// width is matched: 1440x1080 gives 1440 / 1920 = 0.75. Exactly 16:9 belongs to the height side,
// which the 1280x720 case confirms at another size.
INSTANTIATE_TEST_SUITE_P(
    Aspects, CanvasSizeTest,
    ::testing::Values(CanvasCase{"TwoToOne", {2160.f, 1080.f}, {2160.f, 1080.f}, 1.f, 1.f},
                      CanvasCase{"FourToThree", {1440.f, 1080.f}, {1920.f, 1080.f}, 0.f, 0.75f},
                      CanvasCase{"ExactlySixteenToNine", {1920.f, 1080.f}, {1920.f, 1080.f}, 1.f, 1.f},
                      CanvasCase{"SmallSixteenToNine", {1280.f, 720.f}, {1920.f, 1080.f}, 1.f, 720.f / 1080.f},
                      CanvasCase{"TwentyOneToNine", {2520.f, 1080.f}, {2520.f, 1080.f}, 1.f, 1.f},
                      CanvasCase{"Portrait", {1080.f, 1920.f}, {1920.f, 1080.f}, 0.f, 1080.f / 1920.f}),
    [](const ::testing::TestParamInfo<CanvasCase>& info) { return info.param.name; });

TEST_F(LayoutTest, CanvasSizeFollowsTheScreenEveryFrameAndTakesAScalerGivenToIt) {
  GameObject* holder = GameObject::Create("Holder");
  GameObject* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<engine::Canvas>();
  auto* scaler = canvasGo->AddComponent<engine::CanvasScaler>();
  // With the holder inactive, the scaler and the default resolution can be assigned before the
  // controller starts using them. The scaler sits on another object, so the controller must use
  // the one it was given.
  holder->SetActive(false);
  auto* controller = holder->AddComponent<CanvasSizeController>();
  controller->_canvasScaler = scaler;
  controller->_defaultReferenceResolution = {1280.f, 720.f};
  holder->SetActive(true);
  EXPECT_EQ(scaler->referenceResolution(), Vector2(1280.f, 720.f));

  engine::Canvas::SetScreenSize({2160.f, 1080.f});
  Step();
  // The aspect is 2, so the width becomes 720 * 2 = 1440, computed from the controller's own
  // default height and not from 1080.
  EXPECT_NEAR(scaler->referenceResolution().x, 1440.f, 0.05f);
  EXPECT_FLOAT_EQ(scaler->referenceResolution().y, 720.f);
  engine::Canvas::SetScreenSize({1024.f, 768.f});
  Step();
  // 1024 / 768 is about 1.33, below 16:9, so the widened reference must return to the default
  // instead of keeping the 1440 of the previous frame.
  EXPECT_EQ(scaler->referenceResolution(), Vector2(1280.f, 720.f));
  EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight(), 0.f);
}

TEST_F(LayoutTest, CanvasSizeWithoutAScalerWarnsOnceAndDoesNothing) {
  GameObject::Create("Bare")->AddComponent<CanvasSizeController>();
  // Several frames are needed here: a warning raised from the per-frame work would be counted
  // three times.
  StepFrames(3);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "has no canvas scaler"), 1);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// ---- scale fitter

struct FitterCase {
  std::string name;
  Vector2 screen;
  bool scaled;
};

class ScaleFitterTest : public LayoutTest, public ::testing::WithParamInterface<FitterCase> {};

TEST_P(ScaleFitterTest, ScaleSwapsBelowTheThresholdAspect) {
  const Vector3 standard{1.f, 1.f, 1.f};
  const Vector3 scaled{0.8f, 0.7f, 1.f};
  // Starts well above the threshold so the standard scale is in place first; the later change of
  // screen then shows whether the fitter reacts while running.
  engine::Canvas::SetScreenSize({1920.f, 1080.f});
  GameObject* go = GameObject::Create("Panel");
  engine::RectTransform::Ensure(*go);
  go->SetActive(false);
  auto* fitter = go->AddComponent<UIRectScaleFitter>();
  fitter->standardSize = standard;
  fitter->scaleSize = scaled;
  go->SetActive(true);
  EXPECT_EQ(go->transform()->localScale(), standard);

  engine::Canvas::SetScreenSize(GetParam().screen);
  Step();
  EXPECT_EQ(go->transform()->localScale(), GetParam().scaled ? scaled : standard);
}

// The threshold aspect is 1.4 and belongs to the standard side: 1400 / 1000 = 1.4 keeps the scale,
// 1390 / 1000 = 1.39 swaps it.
INSTANTIATE_TEST_SUITE_P(Aspects, ScaleFitterTest,
                         ::testing::Values(FitterCase{"ExactlyTheThreshold", {1400.f, 1000.f}, false},
                                           FitterCase{"JustBelow", {1390.f, 1000.f}, true},
                                           FitterCase{"FourToThree", {1024.f, 768.f}, true},
                                           FitterCase{"SixteenToNine", {1920.f, 1080.f}, false},
                                           FitterCase{"Portrait", {1080.f, 1920.f}, true}),
                         [](const ::testing::TestParamInfo<FitterCase>& info) { return info.param.name; });

// ---- fill sizer

struct FillCase {
  std::string name;
  // Subtracted from maxSize to give the full extent; it is not a lower bound on the result.
  Vector2 minSize;
  Vector2 maxSize;
  bool horizontal;
  bool vertical;
  float fill;
  Vector2 size;
};

class ImageFillTest : public LayoutTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ImageFillTest, SizeIsTheFullExtentScaledByTheFillOnTheChosenAxes) {
  GameObject* go = GameObject::Create("Bar");
  auto* rect = engine::RectTransform::Ensure(*go);
  auto* fill = go->AddComponent<ImageFill>();
  fill->minSize = GetParam().minSize;
  fill->maxSize = GetParam().maxSize;
  fill->horizontal = GetParam().horizontal;
  fill->vertical = GetParam().vertical;
  fill->fillAmount = GetParam().fill;
  Step();
  EXPECT_NEAR(rect->sizeDelta().x, GetParam().size.x, 1e-4f);
  EXPECT_NEAR(rect->sizeDelta().y, GetParam().size.y, 1e-4f);
}

// The full extent is maxSize minus minSize, here 100 x 40. HalfWidth scales x only: 100 * 0.5 =
// 50, with y left at 40. The fill is held to 0..1, so 1.5 acts as 1 and -1 as 0. An extent that
// would be negative, such as 110 - 120, becomes 0, and this holds for the axis that is not filled
// too.
INSTANTIATE_TEST_SUITE_P(
    Fills, ImageFillTest,
    ::testing::Values(
        FillCase{"HalfWidth", {10.f, 10.f}, {110.f, 50.f}, true, false, 0.5f, {50.f, 40.f}},
        FillCase{"EmptyIsNoWidthNotTheMinimum", {10.f, 10.f}, {110.f, 50.f}, true, false, 0.f, {0.f, 40.f}},
        FillCase{"Full", {10.f, 10.f}, {110.f, 50.f}, true, false, 1.f, {100.f, 40.f}},
        FillCase{"HalfHeight", {10.f, 10.f}, {110.f, 50.f}, false, true, 0.5f, {100.f, 20.f}},
        FillCase{"BothAxes", {10.f, 10.f}, {110.f, 50.f}, true, true, 0.25f, {25.f, 10.f}},
        FillCase{"NeitherAxis", {10.f, 10.f}, {110.f, 50.f}, false, false, 0.25f, {100.f, 40.f}},
        FillCase{"AboveOneIsFull", {10.f, 10.f}, {110.f, 50.f}, true, false, 1.5f, {100.f, 40.f}},
        FillCase{"BelowZeroIsEmpty", {10.f, 10.f}, {110.f, 50.f}, true, false, -1.f, {0.f, 40.f}},
        FillCase{"MinimumAboveMaximumIsZero", {120.f, 60.f}, {110.f, 50.f}, true, false, 1.f, {0.f, 0.f}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST_F(LayoutTest, ImageFillAppliesTheDefaultInItsFirstFrameAndOnlyChangesAfterThat) {
  GameObject* go = GameObject::Create("Bar");
  auto* rect = engine::RectTransform::Ensure(*go);
  rect->SetSizeDelta({7.f, 7.f});
  auto* fill = go->AddComponent<ImageFill>();
  // The fill is left at its default, which the first frame treats as full: the whole 200 x 30 is
  // applied.
  fill->maxSize = {200.f, 30.f};
  EXPECT_EQ(rect->sizeDelta(), Vector2(7.f, 7.f)) << "nothing before the first frame";
  Step();
  EXPECT_EQ(rect->sizeDelta(), Vector2(200.f, 30.f));

  // The same fill again changes nothing, even when someone else moved the size.
  rect->SetSizeDelta({5.f, 5.f});
  fill->fillAmount = 1.f;
  Step();
  EXPECT_EQ(rect->sizeDelta(), Vector2(5.f, 5.f));

  fill->fillAmount = 0.5f;
  Step();
  // Only a changed fill writes the size again, and it starts from maxSize, not from the 5 x 5 set
  // in between: 200 * 0.5 = 100.
  EXPECT_EQ(rect->sizeDelta(), Vector2(100.f, 30.f));
}

// The stored fraction starts at 0, so a bar set empty before its first frame would otherwise
// never be sized and show its template's size as if full.
TEST_F(LayoutTest, ImageFillSetEmptyBeforeItsFirstFrameIsSizedEmpty) {
  GameObject* go = GameObject::Create("Bar");
  auto* rect = engine::RectTransform::Ensure(*go);
  auto* fill = go->AddComponent<ImageFill>();
  fill->maxSize = {200.f, 30.f};
  fill->fillAmount = 0.f;
  Step();
  EXPECT_EQ(rect->sizeDelta(), Vector2(0.f, 30.f));
  rect->SetSizeDelta({5.f, 5.f});
  Step();
  EXPECT_EQ(rect->sizeDelta(), Vector2(5.f, 5.f)) << "applied once, not every frame";
}

TEST_F(LayoutTest, ImageFillRefusesANaNOnceAndKeepsTheSize) {
  GameObject* go = GameObject::Create("Bar");
  auto* rect = engine::RectTransform::Ensure(*go);
  auto* fill = go->AddComponent<ImageFill>();
  fill->maxSize = {200.f, 30.f};
  fill->fillAmount = 0.5f;
  Step();
  fill->fillAmount = std::nanf("");
  // A NaN compares unequal even to itself, so a plain check for a changed value would see a change
  // in each of these frames. The error must still come once, and the size from the 0.5 fill must
  // survive.
  StepFrames(3);
  EXPECT_EQ(rect->sizeDelta(), Vector2(100.f, 30.f));
  EXPECT_EQ(logs().Count(engine::LogType::Error, "not a number"), 1);
  // A valid number after the NaN must be taken up again: 200 * 0.25 = 50.
  fill->fillAmount = 0.25f;
  Step();
  EXPECT_EQ(rect->sizeDelta(), Vector2(50.f, 30.f));
}

// ---- rect sync

// Moves a rectangle in its Update, as a window's own code would, before the sync copies it.
class Mover : public engine::Component {
 public:
  // Must be assigned before the first Update, which uses it without a check.
  engine::Ref<engine::RectTransform> rect;
  void Update() override { rect->SetAnchoredPosition(rect->anchoredPosition() + Vector2(1.f, 0.f)); }
};

TEST_F(LayoutTest, SyncCopiesTheTargetsPlacementAfterTheFramesRegularWork) {
  GameObject* targetGo = GameObject::Create("Target");
  auto* target = engine::RectTransform::Ensure(*targetGo);
  target->SetAnchors({0.1f, 0.2f}, {0.3f, 0.4f});
  target->SetPivot({0.f, 1.f});
  target->SetSizeDelta({40.f, 60.f});
  target->SetAnchoredPosition({5.f, -5.f});
  targetGo->transform()->SetLocalScale({2.f, 3.f, 1.f});
  // The copy is made in the late pass: a mover added after the sync still moves the target first.
  GameObject* copyGo = GameObject::Create("Copy");
  auto* own = engine::RectTransform::Ensure(*copyGo);
  copyGo->AddComponent<SyncRectWithTarget>()->targetRect = target;
  targetGo->AddComponent<Mover>()->rect = target;

  Step();
  // The target started at x = 5 and the mover adds 1 per frame. Reading 6 shows the copy was made
  // after the move; a copy made in the sync's regular update could still read 5.
  EXPECT_EQ(own->anchoredPosition(), Vector2(6.f, -5.f));
  EXPECT_EQ(own->sizeDelta(), target->sizeDelta());
  EXPECT_EQ(own->anchorMin(), target->anchorMin());
  EXPECT_EQ(own->anchorMax(), target->anchorMax());
  EXPECT_EQ(own->pivot(), target->pivot());
  EXPECT_EQ(copyGo->transform()->localScale(), Vector3(2.f, 3.f, 1.f));
  Step();
  EXPECT_EQ(own->anchoredPosition(), Vector2(7.f, -5.f));

  engine::Destroy(targetGo);
  Step();  // the target goes at the end of this frame
  // Read only after the target is gone, as the mover and the sync may still have run in the frame
  // that removed it.
  Vector2 last = own->anchoredPosition();
  Step();
  EXPECT_EQ(own->anchoredPosition(), last) << "a gone target leaves the copy where it was";
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
