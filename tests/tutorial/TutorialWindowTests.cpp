/*
 * Builds a tutorial window over a simulated 1920 x 1080 canvas and checks where its bubble, arrow
 * and highlight hole end up and which object a touch then reaches. The fixture lays out a
 * background and a clickable element, puts the window above them and wakes it once it is wired.
 * Tests then drive the controller or the mask system, advance frames where time matters, and read
 * results back in the window's centred coordinates. Callbacks record the controller's events in
 * order, so tables can compare the whole sequence. Time scale and frame rate outlive a test, so
 * they are put back after use.
 */
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/HighlightMask.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialWindow.h"
#include "ui/Carousel.h"
#include "ui/LayoutComponents.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using tutorial::ScreenTouchArea;
using tutorial::UIMaskSystem;
using tutorial::UITutorialWindowController;
using Side = UITutorialWindowController::BubbleWindowSide;

// Positions pass through world space and back before they are compared, so they are matched within
// this distance instead of exactly.
constexpr float kTolerance = 1e-3f;

// A 1920 x 1080 screen: the window covers it, its space has the origin at the screen's centre.
class TutorialWindowTest : public tutorialtest::TutorialTest {
 protected:
  // Sibling order matters here: a later sibling is hit before an earlier one. The element
  // therefore covers the background, and the window, created last under the canvas, covers both.
  TutorialWindowTest() {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    events = GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // A full-screen image gives touches that pass the window something to land on; a hit on it is
    // how the tests recognise a free screen.
    background = Rect("Background", canvas, {0.f, 0.f}, {1920.f, 1080.f});
    background->gameObject()->AddComponent<engine::Image>();
    element = Rect("Element", canvas, {-500.f, 200.f}, {100.f, 100.f});
    elementButton = element->gameObject()->AddComponent<engine::Button>();
    element->gameObject()->AddComponent<engine::Image>();
    // Counts real clicks, so a test can tell a tap that reached the button from a raycast that
    // merely found it.
    elementButton->onClick.AddListener([this] { ++elementClicks; });

    // The window is built switched off and woken once wired, as a scene is loaded.
    GameObject* root = GameObject::Create("TutorialWindow", canvas->transform());
    root->SetActive(false);
    windowRect = RectTransform::Ensure(*root);
    // Anchors at opposite corners with a zero size delta stretch the window over the whole canvas,
    // which puts its local origin at the screen's centre.
    windowRect->SetAnchors({0.f, 0.f}, {1.f, 1.f});
    windowRect->SetSizeDelta({0.f, 0.f});

    shade = Rect("Shade", root, {0.f, 0.f}, {1920.f, 1080.f});
    shade->gameObject()->AddComponent<engine::Image>();
    tint = shade->gameObject()->AddComponent<engine::CanvasGroup>();
    // The starting size of 10 x 10 differs from every element used, so a hole that was never
    // fitted fails the size checks.
    hole = Rect("Mask", root, {0.f, 0.f}, {10.f, 10.f});
    holeImage = hole->gameObject()->AddComponent<engine::Image>();
    // The shade's raycast filter and the mask system must share the same rect: fitting the hole to
    // an element then also opens the shade for touches there.
    shade->gameObject()->AddComponent<tutorial::CustomRaycastMask>()->maskRect = hole;
    blocker = Rect("Blocker", root, {0.f, 0.f}, {1920.f, 1080.f});
    corners = GameObject::Create("Corners", root->transform());

    maskSystem = root->AddComponent<UIMaskSystem>();
    maskSystem->mask = hole;
    maskSystem->tint = tint;
    maskSystem->screenBlocker = blocker;
    maskSystem->targetCornersRoot = corners;
    // The last field of an entry says whether the corners object is switched on with that shape:
    // off for the quad, on for the circle. The entries point at sprites that are members of the
    // fixture, which exist before this body runs.
    maskSystem->masks = {{UIMaskSystem::MaskType::Quad, &quadSprite, false},
                         {UIMaskSystem::MaskType::Circle, &circleSprite, true}};

    bubble = Rect("Bubble", root, {0.f, 0.f}, {400.f, 200.f});
    bubbleText = bubble->gameObject()->AddComponent<engine::Text>();
    arrow = Rect("Arrow", root, {0.f, 0.f}, {50.f, 50.f});

    controller = root->AddComponent<UITutorialWindowController>();
    controller->uiMaskSystem = maskSystem;
    controller->targetRect = hole;  // the hole matches the element once fitted
    controller->bubbleWindowRect = bubble;
    controller->text = bubbleText;
    controller->arrowRect = arrow;
    controller->bubbleWindowPadding = {10.f, 10.f, 10.f, 10.f};
    // All three events go into one list, so their relative order can be checked as well as their
    // values.
    controller->onFlipWindow.Add([this](bool flip) { flips.emplace_back("window", flip); });
    controller->onFlipArrow.Add([this](bool flip) { flips.emplace_back("arrow", flip); });
    controller->onShowBubbleWindow.Add([this](bool show) { flips.emplace_back("bubble", show); });
    // Waking comes after the wiring so that the components find their references set. It must
    // raise none of the three events, because tests compare the list from its very first entry.
    root->SetActive(true);
  }
  // The time scale is global, and several tests stop it. Resetting it here covers a test that ends
  // early, so the next one does not start with frozen time.
  ~TutorialWindowTest() override { engine::Time::SetTimeScale(1.f); }

  // A centred rect at `position` in the window's space.
  static RectTransform* Rect(const std::string& name, GameObject* parent, Vector2 position, Vector2 size) {
    GameObject* object = GameObject::Create(name, parent->transform());
    RectTransform* rect = RectTransform::Ensure(*object);
    rect->SetAnchoredPosition(position);
    rect->SetSizeDelta(size);
    return rect;
  }
  // Goes through the world position, so rects with different parents, anchors or pivots can be
  // compared in one space.
  Vector2 InWindow(const RectTransform* rect) const {
    Vector3 local = windowRect->transform()->InverseTransformPoint(rect->transform()->position());
    return {local.x, local.y};
  }
  // Screen point of a place in the window's space.
  Vector2 Screen(Vector2 window) const { return window + Vector2{960.f, 540.f}; }
  // Yields the object the raycast reports for that place, or null when nothing was hit; callers
  // that read its name need a hit.
  GameObject* HitAt(Vector2 window) const { return events->Raycast(Screen(window)).gameObject.get(); }

  // Only the target, text and touch area are set. The other fields keep their defaults, under
  // which the bubble, arrow and shade are shown, and a test overrides just the one it is about.
  UITutorialWindowController::ShowRequest Request(RectTransform* target) const {
    UITutorialWindowController::ShowRequest request;
    request.target = target;
    request.text = "Tap here";
    request.screenTouchArea = ScreenTouchArea::TargetObject;
    return request;
  }

  engine::Sprite quadSprite{"quad", "mask", {0.f, 0.f, 1.f, 1.f}};
  engine::Sprite circleSprite{"circle", "mask", {0.f, 0.f, 1.f, 1.f}};
  engine::EventSystem* events = nullptr;
  GameObject* canvas = nullptr;
  RectTransform* background = nullptr;
  RectTransform* element = nullptr;
  engine::Button* elementButton = nullptr;
  int elementClicks = 0;
  RectTransform* windowRect = nullptr;
  RectTransform* shade = nullptr;
  engine::CanvasGroup* tint = nullptr;
  RectTransform* hole = nullptr;
  engine::Image* holeImage = nullptr;
  RectTransform* blocker = nullptr;
  GameObject* corners = nullptr;
  UIMaskSystem* maskSystem = nullptr;
  RectTransform* bubble = nullptr;
  engine::Text* bubbleText = nullptr;
  RectTransform* arrow = nullptr;
  UITutorialWindowController* controller = nullptr;
  // Event name and value in the order raised, over the whole life of the test; nothing clears it
  // between two shows.
  std::vector<std::pair<std::string, bool>> flips;
};

// ---- placement of the bubble and the arrow

struct PlacementCase {
  std::string name;
  // The sign of x picks the half of the screen and so the free side: a target on the left half
  // gets the bubble on its right, and one at x = 0 or beyond gets it on its left. With y at 0 or
  // above the bubble hangs below the target, otherwise it stands above.
  Vector2 target;  // the element's centre in the window's space (100 x 100)
  UITutorialWindowController::ForceBubbleSide force;
  // A width of 2000 exceeds the 1900 left between the margins, so the lower bound for the centre,
  // -960 + 10 + 1000 = 50, lies above the upper one, -50. A wanted x of -450 + 1000 = 550 then
  // ends at -50, and 450 - 1000 = -550 ends at 50.
  float bubbleWidth;
  // The bubble's edges touch the target's. For a target at (-500, 200), x is the right edge -450
  // plus the half width 200, giving -250, and y is the lower edge 150 minus 100, giving 50. The
  // result is then held inside the margins: forced left of a target at -700 it would be at -950,
  // but -960 + 10 + 200 = -750 is the least allowed.
  Vector2 bubbleAt;
  // True when the bubble stands to the right of the target, whether that side was chosen or
  // forced.
  bool flipWindow;
  // Does not simply repeat the window's flip: a target on the left half gives true when the side
  // is free or forced left, but false when it is forced right.
  bool flipArrow;
  // The arrow's centre sits on the target's vertical edge that faces the middle of the screen,
  // even when the bubble is forced to the other side. It is clamped without margins: a target at y
  // = 600 leaves it at 540 - 25 = 515.
  Vector2 arrowAt;
};

// The parameter interface is added beside the fixture because the fixture already brings in the
// test base class; deriving from TestWithParam as well would bring it in twice.
class BubblePlacementTest : public TutorialWindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(BubblePlacementTest, BubbleAndArrowGoBesideTheTargetInsideTheMargins) {
  const PlacementCase& c = GetParam();
  // The target is moved and the bubble resized before the show, so that the placement works from
  // this row's numbers.
  element->SetAnchoredPosition(c.target);
  bubble->SetSizeDelta({c.bubbleWidth, 200.f});
  auto request = Request(element);
  request.forceBubbleSide = c.force;
  controller->ShowTutorialWindow(request);
  windowRect->ApplyLayout();  // a layout pass keeps what was placed

  Vector2 bubbleAt = InWindow(bubble);
  EXPECT_NEAR(bubbleAt.x, c.bubbleAt.x, kTolerance);
  EXPECT_NEAR(bubbleAt.y, c.bubbleAt.y, kTolerance);
  Vector2 arrowAt = InWindow(arrow);
  EXPECT_NEAR(arrowAt.x, c.arrowAt.x, kTolerance);
  EXPECT_NEAR(arrowAt.y, c.arrowAt.y, kTolerance);
  // Full scale means the arrow is shown; the controller hides it by scaling it to zero.
  EXPECT_EQ(arrow->transform()->localScale(), Vector3(1.f));
  using Flip = std::pair<std::string, bool>;
  // Comparing the whole list also proves that each event was raised exactly once and that the
  // bubble is announced before the flips.
  EXPECT_EQ(flips, (std::vector<Flip>{{"bubble", true}, {"window", c.flipWindow}, {"arrow", c.flipArrow}}));
  EXPECT_EQ(bubbleText->text, "Tap here");
}

// With no forced side the controller chooses by the half of the screen the target is on.
const UITutorialWindowController::ForceBubbleSide kFree{};
const UITutorialWindowController::ForceBubbleSide kLeft{true, Side::Left};
const UITutorialWindowController::ForceBubbleSide kRight{true, Side::Right};

// Window edges +-960 and +-540; bubble half height 100, margins 10; arrow 50 x 50, no margins.
INSTANTIATE_TEST_SUITE_P(
    Cases, BubblePlacementTest,
    ::testing::Values(
        PlacementCase{"UpperLeftTargetBubbleRightAndBelow",
                      {-500.f, 200.f},
                      kFree,
                      400.f,
                      {-250.f, 50.f},
                      true,
                      true,
                      {-450.f, 200.f}},
        PlacementCase{"LowerRightTargetBubbleLeftAndAbove",
                      {500.f, -200.f},
                      kFree,
                      400.f,
                      {250.f, -50.f},
                      false,
                      false,
                      {450.f, -200.f}},
        PlacementCase{
            "CentreLineCountsAsRightHalf", {0.f, 0.f}, kFree, 400.f, {-250.f, -150.f}, false, false, {-50.f, 0.f}},
        PlacementCase{"ForcedLeftClampedAtTheLeftMargin",
                      {-700.f, 200.f},
                      kLeft,
                      400.f,
                      {-750.f, 50.f},
                      false,
                      true,
                      {-650.f, 200.f}},
        PlacementCase{
            "ForcedRightOnTheLeftHalf", {-500.f, 200.f}, kRight, 400.f, {-250.f, 50.f}, true, false, {-450.f, 200.f}},
        PlacementCase{
            "ForcedRightOnTheRightHalf", {500.f, 0.f}, kRight, 400.f, {750.f, -150.f}, true, false, {450.f, 0.f}},
        PlacementCase{"TargetOffTheTopClampedBelowTheTopMargin",
                      {300.f, 600.f},
                      kFree,
                      400.f,
                      {50.f, 430.f},
                      false,
                      false,
                      {250.f, 515.f}},
        PlacementCase{"TooWideAboveTheLowerBoundTakesTheUpper",
                      {-500.f, 200.f},
                      kFree,
                      2000.f,
                      {-50.f, 50.f},
                      true,
                      true,
                      {-450.f, 200.f}},
        PlacementCase{"TooWideBelowTheLowerBoundTakesTheLower",
                      {500.f, -200.f},
                      kFree,
                      2000.f,
                      {50.f, -50.f},
                      false,
                      false,
                      {450.f, -200.f}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST_F(TutorialWindowTest, TheBubbleMeasuresItsActiveChildrenToo) {
  Rect("Tail", bubble->gameObject(), {300.f, 0.f}, {200.f, 50.f});  // reaches 200 beyond the right edge
  // Reaches from -1000 to -800 in the bubble's space. If inactive children counted, the union
  // would be 1400 wide and the bubble would land at 450 - 700 = -250 instead of 150.
  Rect("Hidden", bubble->gameObject(), {-900.f, 0.f}, {200.f, 50.f})->gameObject()->SetActive(false);
  element->SetAnchoredPosition({500.f, -200.f});
  controller->ShowTutorialWindow(Request(element));
  // Union box 600 wide: half width 300, so the bubble's centre goes 300 left of the target.
  EXPECT_NEAR(InWindow(bubble).x, 450.f - 300.f, kTolerance);
}

TEST_F(TutorialWindowTest, WithoutTargetOrArrowTheBubbleIsCentredAndTheArrowHidden) {
  // With no target there is no side to choose, so the bubble goes to the window's centre, and it
  // is placed there even though the request does not show it.
  auto request = Request(nullptr);
  request.showBubble = false;
  controller->ShowTutorialWindow(request);
  EXPECT_NEAR(InWindow(bubble).x, 0.f, kTolerance);
  EXPECT_NEAR(InWindow(bubble).y, 0.f, kTolerance);
  EXPECT_EQ(arrow->transform()->localScale(), Vector3(0.f));
  using Flip = std::pair<std::string, bool>;
  EXPECT_EQ(flips, (std::vector<Flip>{{"bubble", false}})) << "no flips without a target";

  // Here the target is present, so the zero scale can only come from the request's own switch.
  request = Request(element);
  request.useArrow = false;
  controller->ShowTutorialWindow(request);
  EXPECT_EQ(arrow->transform()->localScale(), Vector3(0.f));
}

TEST_F(TutorialWindowTest, HidingMovesBubbleAndArrowFarOffAndFreesTheScreen) {
  controller->ShowTutorialWindow(Request(element));
  controller->HideTutorialWindow();
  windowRect->ApplyLayout();
  EXPECT_EQ(bubble->transform()->position(), Vector3(10000.f));
  EXPECT_EQ(arrow->transform()->position(), Vector3(10000.f));
  EXPECT_FALSE(corners->activeSelf());
  // This place lies outside the element, so a shade still taking touches would be hit here instead
  // of the background.
  EXPECT_EQ(HitAt({500.f, 0.f}), background->gameObject());
}

// ---- the hole and the touches

TEST_F(TutorialWindowTest, TheHoleIsFittedToTheElementWithItsShapesSpriteAndCorners) {
  // Position and size are both changed from the fixture's values, and the sides are made unequal,
  // so that swapped or stale dimensions would show.
  element->SetAnchoredPosition({-300.f, 100.f});
  element->SetSizeDelta({120.f, 80.f});
  maskSystem->SetMask(element, UIMaskSystem::MaskType::Circle);
  windowRect->ApplyLayout();
  EXPECT_EQ(hole->transform()->position(), element->transform()->position());
  EXPECT_EQ(hole->sizeDelta(), Vector2(120.f, 80.f));
  EXPECT_EQ(hole->pivot(), element->pivot());
  EXPECT_EQ(holeImage->sprite(), &circleSprite);
  EXPECT_TRUE(corners->activeSelf());

  // Going back to the quad checks that the corners are switched off again, not just left in their
  // first state.
  maskSystem->SetMask(element, UIMaskSystem::MaskType::Quad);
  EXPECT_EQ(holeImage->sprite(), &quadSprite);
  EXPECT_FALSE(corners->activeSelf());

  // Without a target the hole shrinks to nothing and is parked one full screen to the left and
  // below, so it covers no visible place.
  maskSystem->SetMask(nullptr, UIMaskSystem::MaskType::Quad);
  EXPECT_EQ(hole->sizeDelta(), Vector2(0.f, 0.f));
  EXPECT_EQ(hole->anchoredPosition(), Vector2(-1920.f, -1080.f));
  EXPECT_EQ(hole->pivot(), Vector2(0.f, 0.f));
}

TEST_F(TutorialWindowTest, TheHoleTakesTheScaleOfTheScaleFittersAboveTheElement) {
  GameObject* group = GameObject::Create("Group", canvas->transform());
  RectTransform::Ensure(*group);
  auto* fitter = group->AddComponent<UIRectScaleFitter>();
  // Both sizes are equal, so 0.5 is the expected scale whichever of them the fitter applies.
  fitter->standardSize = fitter->scaleSize = Vector3(0.5f);
  // Gives the fitter a frame to run before the hole is fitted below it.
  StepFrames(1);
  RectTransform* inner = Rect("Inner", group, {0.f, 0.f}, {100.f, 100.f});
  maskSystem->SetMask(inner, UIMaskSystem::MaskType::Quad);
  EXPECT_EQ(hole->transform()->localScale(), Vector3(0.5f));
  // The element has no fitter above it, so the scale must return to 1 and not linger from the
  // previous target.
  maskSystem->SetMask(element, UIMaskSystem::MaskType::Quad);
  EXPECT_EQ(hole->transform()->localScale(), Vector3(1.f));
}

TEST_F(TutorialWindowTest, AShapeWithoutExactlyOneEntryIsAnErrorAndNoCrash) {
  // Leaves no entry for the circle; the second quad added below then makes that shape ambiguous.
  // Either count is logged, and neither stops the fitting.
  maskSystem->masks = {{UIMaskSystem::MaskType::Quad, &quadSprite, false}};
  maskSystem->SetMask(element, UIMaskSystem::MaskType::Circle);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "0 mask entries"));
  maskSystem->masks.push_back({UIMaskSystem::MaskType::Quad, &circleSprite, true});
  maskSystem->SetMask(element, UIMaskSystem::MaskType::Quad);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "2 mask entries"));
  EXPECT_EQ(hole->sizeDelta(), element->sizeDelta()) << "the hole is still fitted";
}

struct TouchCase {
  std::string name;
  ScreenTouchArea area;
  std::string insideHits;   // the object a touch inside the hole reaches
  std::string outsideHits;  // the object a touch elsewhere reaches
};

class TouchAreaTest : public TutorialWindowTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchAreaTest, TouchesReachWhatTheAreaLetsThrough) {
  controller->ShowTutorialWindow(Request(element));
  // Replaces the area set by the show, so the rows differ in nothing else.
  maskSystem->SetTouchArea(GetParam().area);
  // Both places are chosen clear of the bubble, which spans x from -450 to -50, and of the arrow
  // around (-450, 200), so only the mask decides what is hit.
  GameObject* inside = HitAt({-500.f, 200.f});
  GameObject* outside = HitAt({400.f, -300.f});
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(inside->name(), GetParam().insideHits);
  EXPECT_EQ(outside->name(), GetParam().outsideHits);
}

// With None the shade takes no touches even outside the hole, while with All the hole's own image
// takes those inside it. The value 7 matches no area, so the row repeats TargetObject, the area
// set by the show.
INSTANTIATE_TEST_SUITE_P(Areas, TouchAreaTest,
                         ::testing::Values(TouchCase{"None", ScreenTouchArea::None, "Element", "Background"},
                                           TouchCase{"TargetObject", ScreenTouchArea::TargetObject, "Element", "Shade"},
                                           TouchCase{"All", ScreenTouchArea::All, "Mask", "Shade"},
                                           TouchCase{"UnknownChangesNothing", static_cast<ScreenTouchArea>(7),
                                                     "Element", "Shade"}),
                         [](const ::testing::TestParamInfo<TouchCase>& info) { return info.param.name; });

TEST_F(TutorialWindowTest, ATapInsideTheHoleClicksTheElementAndOutsideIsSwallowed) {
  controller->ShowTutorialWindow(Request(element));
  // The outside tap comes first, so a count of 0 followed by 1 ties the single click to the second
  // tap.
  events->Click(Screen({400.f, -300.f}));
  EXPECT_EQ(elementClicks, 0);
  events->Click(Screen({-500.f, 200.f}));
  EXPECT_EQ(elementClicks, 1);
}

TEST_F(TutorialWindowTest, AfterHidingEveryTouchPassesWhileTheShadeStillFades) {
  controller->ShowTutorialWindow(Request(element));
  // Lets the shade gain some alpha first; otherwise there would be no fade left to observe after
  // hiding.
  StepFrames(30);
  controller->HideTutorialWindow();
  windowRect->ApplyLayout();
  EXPECT_GT(tint->alpha(), 0.f) << "still fading out";
  EXPECT_EQ(HitAt({400.f, -300.f}), background->gameObject());
}

TEST_F(TutorialWindowTest, TheShadeFadesInRealTimeDuringThePauseAndOnlyWhenShaded) {
  // With game time stopped, any change of alpha must come from unscaled time.
  engine::Time::SetTimeScale(0.f);
  tint->SetAlpha(0.f);
  controller->ShowTutorialWindow(Request(element));
  // One step of 0.05 s takes alpha from 0 to 0.5 on the way to 1, which is a factor of 10 per
  // second: 0.05 x 10 = 0.5.
  Step(0.05f);
  EXPECT_NEAR(tint->alpha(), 0.5f, 1e-3f) << "a tenth of a second's factor per 0.01 s";
  StepFrames(30, 0.05f);
  EXPECT_NEAR(tint->alpha(), 1.f, 1e-3f);

  auto request = Request(element);
  request.useShade = false;
  controller->ShowTutorialWindow(request);
  StepFrames(30, 0.05f);
  EXPECT_NEAR(tint->alpha(), 0.f, 1e-3f);
}

TEST_F(TutorialWindowTest, TheMaskWakesDeactivatedAndUnblockedAndBlocksOnRequest) {
  // The fixture never switches the blocker off itself, so finding it inactive shows that waking
  // the mask system did it.
  EXPECT_FALSE(blocker->gameObject()->activeSelf());
  EXPECT_FALSE(tint->blocksRaycasts());
  EXPECT_EQ(maskSystem->targetAlpha(), 0.f);
  controller->BlockScreen();
  EXPECT_TRUE(blocker->gameObject()->activeSelf());
  controller->UnblockScreen();
  EXPECT_FALSE(blocker->gameObject()->activeSelf());
}

TEST_F(TutorialWindowTest, TextOnlyShowAndResetCentreTheBubbleAndKeepOrOpenTheHole) {
  controller->ShowTutorialWindow(Request(element));
  // This overload takes no target, so the bubble is centred as in a show without one, but the hole
  // fitted by the previous call is left alone. The touch area still changes: a touch in the hole
  // now reaches the mask instead of the element.
  controller->ShowTutorialWindow("mode 2", true, false, ScreenTouchArea::All);
  EXPECT_EQ(bubbleText->text, "mode 2");
  EXPECT_NEAR(InWindow(bubble).x, 0.f, kTolerance);
  EXPECT_EQ(hole->sizeDelta(), element->sizeDelta()) << "the hole stays over the element";
  EXPECT_EQ(HitAt({-500.f, 200.f})->name(), "Mask");

  controller->ResetTutorialWindow();
  EXPECT_FALSE(maskSystem->shade());
  EXPECT_EQ(HitAt({400.f, -300.f}), background->gameObject()) << "no touch area after a reset";
}

// ---- the window shows only while a step's window is on top

TEST_F(TutorialWindowTest, TheWindowIsVisibleOnlyWhileAnActivatedStepsWindowIsOnTop) {
  auto* group = controller->gameObject()->AddComponent<engine::CanvasGroup>();
  // The fixture leaves this unset, so only here does the controller have a group whose alpha and
  // touch handling it can switch.
  controller->cg = group;
  // No tutorial is running yet, which must count as hidden.
  Step();
  EXPECT_EQ(group->alpha(), 0.f);
  EXPECT_FALSE(group->blocksRaycasts());

  MakeRunner();
  tutorial::TutorialBranch* branch = MakeBranch("Main", tutorial::TutorialType::Main, true);
  tutorial::TutorialStep* step = AddStep(branch, 1);
  step->targetWindowTag = "Shop";
  StartTutorial();
  // Starting the tutorial does not activate a step whose window is closed; the step waits for the
  // tag to appear.
  EXPECT_FALSE(step->activated);
  EXPECT_EQ(group->alpha(), 0.f) << "the step's window is not open";
  OpenWindow("Shop");
  StepFrames(2);
  // Asserted, because the visible state checked next means nothing unless the step is active.
  ASSERT_TRUE(step->activated);
  EXPECT_EQ(group->alpha(), 1.f);
  EXPECT_TRUE(group->interactable());
  EXPECT_TRUE(group->blocksRaycasts());
  OpenWindow("Settings");
  StepFrames(2);
  EXPECT_EQ(group->alpha(), 0.f) << "hidden again under another window";
  EXPECT_FALSE(group->blocksRaycasts());
}

TEST_F(TutorialWindowTest, AShownStepHighlightsItsElementAndFreesTheScreenWhenItCompletes) {
  // The selector finds its object by this id and not by the object's name, so the two strings must
  // match.
  element->gameObject()->AddComponent<tutorial::CanvasObject>()->nameId = "PlayButton";
  MakeRunner();
  runner->tutorialWindowController = controller;
  tutorial::TutorialBranch* branch = MakeBranch("Main", tutorial::TutorialType::Main, true);
  tutorial::TutorialStep* step = AddStep(branch, 1);
  auto* selector = step->gameObject()->AddComponent<tutorial::CanvasObjectSelector>();
  selector->objectNameId = "PlayButton";
  step->selector = selector;
  step->maskType = UIMaskSystem::MaskType::Circle;
  step->screenTouch = {ScreenTouchArea::TargetObject, 0.5f};
  StartTutorial();
  EXPECT_TRUE(blocker->gameObject()->activeSelf()) << "the screen is blocked while the step settles";

  // The hole is fitted some frames after the start, so the test waits for the circle sprite, up to
  // 600 frames, instead of assuming a delay.
  ASSERT_TRUE(StepUntil([&] { return holeImage->sprite() == &circleSprite; }, 600));
  EXPECT_EQ(hole->transform()->position(), element->transform()->position());
  // The taps are sent only once the blocker is off, when the step has finished settling and its
  // touch area is in force.
  ASSERT_TRUE(StepUntil([&] { return !blocker->gameObject()->activeSelf(); }, 600));
  events->Click(Screen({400.f, -300.f}));
  events->Click(Screen({-500.f, 200.f}));
  EXPECT_EQ(elementClicks, 1) << "only the highlighted element takes the tap";

  // Completing the step must hide the window without any call to the controller from the test; one
  // frame is allowed for it.
  Complete(step);
  Step();
  EXPECT_EQ(HitAt({400.f, -300.f}), background->gameObject());
  EXPECT_EQ(bubble->transform()->position(), Vector3(10000.f));
}

// ---- the small views

TEST_F(TutorialWindowTest, ViewsFlipToTheSideTheyFace) {
  auto* arrowView = arrow->gameObject()->AddComponent<tutorial::ArrowViewController>();
  auto* bubbleView = bubble->gameObject()->AddComponent<tutorial::BubbleWindowViewController>();
  GameObject* assistant = GameObject::Create("Assistant", bubble->transform());
  GameObject* label = GameObject::Create("Label", bubble->transform());
  // A third child makes the last index 2. The label starts at 1, so both flips have to move it: to
  // the front of the list, then to its end.
  GameObject::Create("Frame", bubble->transform());
  bubbleView->assistantRoot = assistant->transform();
  bubbleView->text = label->transform();
  bubbleView->target = bubble->transform();

  arrowView->SetFlip(true);
  EXPECT_NEAR(arrow->transform()->localEulerAngles().z, 180.f, 1e-3f);
  arrowView->SetFlip(false);
  EXPECT_NEAR(arrow->transform()->localEulerAngles().z, 0.f, 1e-3f);

  bubbleView->SetFlip(true);
  // The assistant is mirrored by a negative x scale, whereas the arrow is turned by half a circle.
  EXPECT_EQ(assistant->transform()->localScale(), Vector3(-1.f, 1.f, 1.f));
  EXPECT_EQ(label->transform()->GetSiblingIndex(), 0);
  bubbleView->SetFlip(false);
  EXPECT_EQ(assistant->transform()->localScale(), Vector3(1.f));
  EXPECT_EQ(label->transform()->GetSiblingIndex(), 2);

  // The view switches off the object it sits on itself, so showing it again has to work while that
  // object is inactive.
  bubbleView->ShowWindow(false);
  EXPECT_FALSE(bubble->gameObject()->activeSelf());
  bubbleView->ShowWindow(true);
  EXPECT_TRUE(bubble->gameObject()->activeSelf());
}

TEST_F(TutorialWindowTest, TheTutorialCanvasHidesWhileAnAvoidedElementIsPresentCheckedInGameTime) {
  auto* visibility = GameObject::Create("Visibility")->AddComponent<tutorial::TutorialWindowVisibilityController>();
  GameObject* tutorialCanvas = GameObject::Create("TutorialCanvas");
  visibility->tutorialCanvas = tutorialCanvas;
  visibility->avoidObjectsList = {"RewardWindow"};
  Step();
  EXPECT_TRUE(tutorialCanvas->activeSelf());

  GameObject::Create("Reward")->AddComponent<tutorial::CanvasObject>()->nameId = "RewardWindow";
  // The avoided element now exists, but the 60 frames that follow add no game time, so the check
  // never comes due.
  engine::Time::SetTimeScale(0.f);
  StepFrames(60, 0.1f);
  EXPECT_TRUE(tutorialCanvas->activeSelf()) << "no check while game time stands still";
  engine::Time::SetTimeScale(1.f);
  // Four frames make 0.4 s and two more make 0.6 s, which places the half-second check between the
  // two expectations.
  StepFrames(4, 0.1f);
  EXPECT_TRUE(tutorialCanvas->activeSelf()) << "checked only twice a second";
  StepFrames(2, 0.1f);
  EXPECT_FALSE(tutorialCanvas->activeSelf());
}

TEST_F(TutorialWindowTest, TheArrowBobsOneUnitInGameTime) {
  GameObject* object = GameObject::Create("Bobbing");
  object->transform()->SetLocalPosition({0.f, 5.f, 0.f});
  object->AddComponent<tutorial::TutorialArrow>();
  // A step of zero length lets the component start without moving, so the motion is measured from
  // y = 5.
  Step(0.f);
  StepFrames(5, 0.1f);
  // Half a second lowers it by half a unit, so it moves at one unit per second.
  EXPECT_NEAR(object->transform()->localPosition().y, 4.5f, 1e-3f);
  engine::Time::SetTimeScale(0.f);
  StepFrames(5, 0.1f);
  EXPECT_NEAR(object->transform()->localPosition().y, 4.5f, 1e-3f) << "stands still in the pause";
  engine::Time::SetTimeScale(1.f);
  StepFrames(10, 0.1f);  // reaches the bottom, then the timer turns it back up
  StepFrames(5, 0.1f);
  // Had it kept falling for these 1.5 s it would be at 4.5 - 1.5 = 3, so any height above 4 shows
  // that it turned round.
  EXPECT_GT(object->transform()->localPosition().y, 4.f);
}

// ---- the developer's test component

struct ClickCase {
  const char* name;
  int mode;
  const char* text;  // the bubble's text after the click ("" when the window is hidden)
  // An int and not a bool, because it needs a third state for rows that leave the shade unchecked.
  int shade;         // the mask's shade after the click (-1: not looked at)
  bool highlighted;  // only a touch on the component's own rect passes, else the screen is free
};
// Without this, the test framework would print the struct's raw bytes, pointers included, as the
// parameter's value.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class TestComponentTest : public TutorialWindowTest, public ::testing::WithParamInterface<ClickCase> {
 protected:
  // A carousel of six elements whose focus the click moves.
  ScrollRectSnap* Carousel() {
    GameObject* root = GameObject::Create("Carousel", canvas->transform());
    RectTransform::Ensure(*root);
    auto* snap = root->AddComponent<ScrollRectSnap>();
    snap->contentPanel = RectTransform::Ensure(*GameObject::Create("Content", root->transform()));
    snap->center = RectTransform::Ensure(*GameObject::Create("Centre", root->transform()));
    // Six elements give each mode from 0 to 5 an element with its own number to focus.
    for (int i = 0; i < 6; ++i) {
      GameObject* item = GameObject::Create("Item" + std::to_string(i), snap->contentPanel->transform());
      snap->scrollingElements.emplace_back(RectTransform::Ensure(*item));
    }
    return snap;
  }
};

// The component stands on the element: modes 0 and 1 highlight it, 2 and 3 change the text only
// (the hole of an earlier show stays), 4 resets and 5 hides; the carousel then goes to the
// element numbered by the mode.
TEST_P(TestComponentTest, EachModeShowsTheWindowItsWayAndFocusesTheCarouselsElementOfThatNumber) {
  const ClickCase& c = GetParam();
  ScrollRectSnap* snap = Carousel();
  auto* test = element->gameObject()->AddComponent<tutorial::SetTargetByClick>();
  test->uitwc = controller;
  test->srs = snap;
  // Lets the carousel and the component start before the click uses them.
  StepFrames(1);
  // An earlier highlight of another place, which the text-only modes keep.
  controller->ShowTutorialWindow(Request(element));
  test->mode = c.mode;
  test->Click();
  // Leaves time for the carousel to settle on its new element before the focus is read.
  StepFrames(60);
  windowRect->ApplyLayout();
  // An empty text marks the rows where no bubble text is expected, so nothing is compared.
  if (c.text[0] != '\0') {
    EXPECT_EQ(bubbleText->text, c.text);
  }
  if (c.shade >= 0) {
    EXPECT_EQ(maskSystem->shade(), c.shade == 1);
  }
  if (c.highlighted) {
    EXPECT_EQ(HitAt({-500.f, 200.f}), element->gameObject()) << "a touch in the hole reaches the element";
    // Only rules out the background, since which part of the window takes the touch does not
    // matter here.
    EXPECT_NE(HitAt({400.f, -300.f}), background->gameObject()) << "the mask takes the touches outside";
  } else {
    EXPECT_EQ(HitAt({400.f, -300.f}), background->gameObject()) << "the screen is free";
  }
  EXPECT_EQ(snap->focusedElement(), c.mode);
}

// Modes 2 and 3 are marked as highlighted although they set no target: the hole and the blocked
// surroundings come from the show made before the click.
INSTANTIATE_TEST_SUITE_P(Modes, TestComponentTest,
                         ::testing::Values(ClickCase{"ShadedOnItsRect", 0, "mode 0", 1, true},
                                           ClickCase{"UnshadedOnItsRect", 1, "mode 1", 0, true},
                                           ClickCase{"ShadedTextOnly", 2, "mode 2", 1, true},
                                           ClickCase{"UnshadedTextOnly", 3, "mode 3", 0, true},
                                           ClickCase{"Reset", 4, "", 0, false}, ClickCase{"Hidden", 5, "", -1, false}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

TEST_F(TutorialWindowTest, TheTestComponentSetsTheFrameRateItIsToldWhenItWakes) {
  GameObject* holder = GameObject::Create("Test");
  // The component reads its fields on waking, so it is added to an inactive object; on an active
  // one it would wake before they are set.
  holder->SetActive(false);
  const int before = engine::Application::targetFrameRate();
  auto* test = holder->AddComponent<tutorial::SetTargetByClick>();
  test->setTargetFrameRate = true;
  test->frameRate = 24;
  holder->SetActive(true);
  EXPECT_EQ(engine::Application::targetFrameRate(), 24);
  // The rate belongs to the whole process. The check above does not end the test when it fails, so
  // this line is reached either way.
  engine::Application::SetTargetFrameRate(before);
}

}  // namespace
