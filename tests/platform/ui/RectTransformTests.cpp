/*
 * Checks how anchors, pivot, size and canvas scale turn into world corners in screen pixels, and
 * how screen points map back into a rect. A table drives the first test: each row sets the screen,
 * optionally adds a scaler, lays out one element and compares corners, local point and
 * containment. The later tests cover edge offsets, layout that follows a changed parent or screen,
 * and setters that keep the old value when given a bad one. Corners are read straight after each
 * change, with no layout call or frame step between.
 */
#include <gtest/gtest.h>

#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::CanvasScaler;

struct ScalerSetup {
  // While this is false the row gets no scaler, the fields below are ignored and the expected
  // factor is 1.
  bool scaleWithScreen = false;
  Vector2 reference{800.f, 600.f};
  CanvasScaler::ScreenMatchMode mode = CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
  // 0 takes the width ratio and 1 the height ratio. A 1080 x 1920 screen against 800 x 600 gives
  // 1920 / 600 = 3.2 at match 1.
  float match = 0.f;
};

struct CornerCase {
  const char* name;
  Vector2 screen;
  ScalerSetup scaler;
  // Anchors are fractions of the parent, and sizeDelta is added to the span between them. In the
  // stretched row the width is 1920 - 20 = 1900, and the centred pivot shares the inset out as 10
  // on each side.
  Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  // Expected world corners (screen pixels): bottom-left, top-right.
  Vector2 bottomLeft, topRight;
  // Positions and sizes are in canvas units, and this factor turns them into pixels. At factor 2,
  // a 100 x 50 element placed 10 in from the top-right corner covers x 1700..1900 and y 960..1060.
  float scaleFactor;
  // A screen point, its local point, and whether the rect holds it.
  Vector2 screenPoint, localPoint;
  // The top-right corner itself counts as inside, as the stretched row shows with the point 1910,
  // 1060. In the expand row, 181 / 1.8 is about 100.56, just past the width of 100, so the point
  // is outside.
  bool contains;
};

// The half-match factor of 1920x1080 against 800x600: sqrt(2.4 * 1.8).
constexpr float kHalfMatch = 2.0784610f;

const CornerCase kCorners[] = {
    {"centred",
     kScreen,
     {},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.f, 0.f},
     {100.f, 50.f},
     {910.f, 515.f},
     {1010.f, 565.f},
     1.f,
     {960.f, 540.f},
     {0.f, 0.f},
     true},
    {"bottom-left pivot",
     kScreen,
     {},
     {0.f, 0.f},
     {0.f, 0.f},
     {0.f, 0.f},
     {10.f, 20.f},
     {100.f, 50.f},
     {10.f, 20.f},
     {110.f, 70.f},
     1.f,
     {5.f, 20.f},
     {-5.f, 0.f},
     false},
    {"stretched with insets",
     kScreen,
     {},
     {0.f, 0.f},
     {1.f, 1.f},
     {0.5f, 0.5f},
     {0.f, 0.f},
     {-20.f, -40.f},
     {10.f, 20.f},
     {1910.f, 1060.f},
     1.f,
     {1910.f, 1060.f},
     {950.f, 520.f},
     true},
    {"top-right corner, scaled by width",
     kScreen,
     {true, {960.f, 540.f}},
     {1.f, 1.f},
     {1.f, 1.f},
     {1.f, 1.f},
     {-10.f, -10.f},
     {100.f, 50.f},
     {1700.f, 960.f},
     {1900.f, 1060.f},
     2.f,
     {1800.f, 1010.f},
     {-50.f, -25.f},
     true},
    {"half match in log space",
     kScreen,
     {true, {800.f, 600.f}, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.f, 1.f},
     {0.f, 0.f},
     {100.f, 100.f},
     {960.f, 540.f - 100.f * kHalfMatch},
     {960.f + 100.f * kHalfMatch, 540.f},
     kHalfMatch,
     {960.f + 50.f * kHalfMatch, 540.f - 25.f * kHalfMatch},
     {50.f, -25.f},
     true},
    {"matched to height on a tall screen",
     {1080.f, 1920.f},
     {true, {800.f, 600.f}, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 1.f},
     {0.f, 1.f},
     {0.f, 1.f},
     {0.f, 1.f},
     {0.f, 0.f},
     {60.f, 30.f},
     {0.f, 1920.f - 96.f},
     {192.f, 1920.f},
     3.2f,
     {1.f, 1919.f},
     {0.3125f, -0.3125f},
     true},
    {"expand takes the smaller ratio",
     kScreen,
     {true, {800.f, 600.f}, CanvasScaler::ScreenMatchMode::Expand},
     {0.f, 0.f},
     {0.f, 0.f},
     {0.f, 0.f},
     {0.f, 0.f},
     {100.f, 100.f},
     {0.f, 0.f},
     {180.f, 180.f},
     1.8f,
     {181.f, 90.f},
     {100.555557f, 50.f},
     false},
    {"shrink takes the larger ratio",
     kScreen,
     {true, {800.f, 600.f}, CanvasScaler::ScreenMatchMode::Shrink},
     {0.f, 0.f},
     {0.f, 0.f},
     {0.f, 0.f},
     {0.f, 0.f},
     {100.f, 100.f},
     {0.f, 0.f},
     {240.f, 240.f},
     2.4f,
     {120.f, 120.f},
     {50.f, 50.f},
     true},
};

class CornerTest : public UiTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(CornerTest, CornersAndScreenPointsFollowAnchorsPivotAndScaler) {
  const CornerCase& c = GetParam();
  // The screen size is static and outlives the test; the fixture's destructor puts kScreen back,
  // so a row with a tall screen does not affect the next one.
  engine::Canvas::SetScreenSize(c.screen);
  engine::Canvas* canvas = MakeCanvas();
  if (c.scaler.scaleWithScreen) {
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution(c.scaler.reference);
    scaler->SetScreenMatchMode(c.scaler.mode);
    scaler->SetMatchWidthOrHeight(c.scaler.match);
  }
  EXPECT_NEAR(canvas->scaleFactor(), c.scaleFactor, 1e-4f);

  RectTransform* rect = GameObject::Create("element", canvas->transform())->AddComponent<RectTransform>();
  rect->SetAnchors(c.anchorMin, c.anchorMax);
  rect->SetPivot(c.pivot);
  rect->SetSizeDelta(c.sizeDelta);
  rect->SetAnchoredPosition(c.anchoredPosition);

  auto corners = rect->GetWorldCorners();
  // GetWorldCorners goes clockwise from the bottom-left: bottom-left, top-left, top-right,
  // bottom-right. The row stores just two of them, and the others are put together from their
  // coordinates.
  const Vector2 expected[4] = {
      c.bottomLeft, {c.bottomLeft.x, c.topRight.y}, c.topRight, {c.topRight.x, c.bottomLeft.y}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].x, expected[i].x, 1e-2f) << "corner " << i;
    EXPECT_NEAR(corners[i].y, expected[i].y, 1e-2f) << "corner " << i;
  }

  // No row expects -999, so a call that returned true without writing the point would fail the
  // checks below.
  Vector2 local{-999.f};
  // The conversion succeeds for points outside the rect too. Local points are measured from the
  // pivot in canvas units: with the pivot at 10, 20, the screen point 5, 20 becomes -5, 0.
  ASSERT_TRUE(engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, c.screenPoint, local));
  EXPECT_NEAR(local.x, c.localPoint.x, 1e-3f);
  EXPECT_NEAR(local.y, c.localPoint.y, 1e-3f);
  EXPECT_EQ(engine::RectTransformUtility::RectangleContainsScreenPoint(*rect, c.screenPoint), c.contains);
}

INSTANTIATE_TEST_SUITE_P(Table, CornerTest, ::testing::ValuesIn(kCorners), [](const auto& info) {
  // GoogleTest accepts only letters, digits and underscores here, so "bottom-left pivot" becomes
  // "bottom_left_pivot". Row names must still differ after this replacement, as duplicate test
  // names are rejected.
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST_F(UiTest, OffsetsMoveTheEdgesAndKeepTheOtherEdge) {
  engine::Canvas* canvas = MakeCanvas();
  RectTransform* rect = GameObject::Create("panel", canvas->transform())->AddComponent<RectTransform>();
  rect->SetAnchors({0.f, 0.f}, {1.f, 1.f});
  rect->SetSizeDelta({0.f, 0.f});
  rect->SetOffsetMin({10.f, 20.f});
  rect->SetOffsetMax({-30.f, -40.f});
  EXPECT_EQ(rect->offsetMin(), Vector2(10.f, 20.f));
  EXPECT_EQ(rect->offsetMax(), Vector2(-30.f, -40.f));
  // With stretched anchors the size delta is offsetMax minus offsetMin: -30 - 10 = -40 and -40 -
  // 20 = -60.
  EXPECT_EQ(rect->sizeDelta(), Vector2(-40.f, -60.f));
  auto corners = rect->GetWorldCorners();
  EXPECT_EQ(Vector2(corners[0]), Vector2(10.f, 20.f));
  EXPECT_EQ(Vector2(corners[2]), Vector2(1890.f, 1040.f));

  // Moving the left edge alone leaves the right edge where it was.
  rect->SetOffsetMin({110.f, 20.f});
  corners = rect->GetWorldCorners();
  EXPECT_EQ(Vector2(corners[0]), Vector2(110.f, 20.f));
  EXPECT_EQ(Vector2(corners[2]), Vector2(1890.f, 1040.f));
}

TEST_F(UiTest, NestedRectsAndAScreenChangeAreLaidOutAgain) {
  engine::Canvas* canvas = MakeCanvas();
  RectTransform* panel = Element("panel", canvas->transform(), {1.f, 0.f}, {1.f, 0.f}, {-100.f, 100.f}, {400.f, 200.f});
  RectTransform* stretched = GameObject::Create("fill", panel->transform())->AddComponent<RectTransform>();
  stretched->SetAnchors({0.5f, 0.f}, {1.f, 1.f});
  stretched->SetSizeDelta({0.f, 0.f});
  // The panel spans x 1420..1820, y 100..300; the child its right half.
  auto corners = stretched->GetWorldCorners();
  EXPECT_EQ(Vector2(corners[0]), Vector2(1620.f, 100.f));
  EXPECT_EQ(Vector2(corners[2]), Vector2(1820.f, 300.f));
  // The position is that of the pivot, here the middle of the rect: halfway between 1620 and 1820,
  // and between 100 and 300.
  EXPECT_EQ(stretched->transform()->position(), Vector3(1720.f, 200.f, 0.f)) << "the transform follows at once";

  // The panel hangs from the lower-right corner, so a screen 640 narrower moves both rects left by
  // 640 (1620 to 980), while y stays the same.
  engine::Canvas::SetScreenSize({1280.f, 720.f});
  corners = stretched->GetWorldCorners();
  EXPECT_EQ(Vector2(corners[0]), Vector2(980.f, 100.f));
  EXPECT_EQ(Vector2(corners[2]), Vector2(1180.f, 300.f));

  // Reparented under a rect at the canvas's lower-left corner, it lays out in its new parent.
  RectTransform* corner = Element("corner", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {40.f, 40.f});
  stretched->transform()->SetParent(corner->transform(), false);
  corners = stretched->GetWorldCorners();
  // The anchors still select the right half, now of a 40 x 40 parent: x 20..40 and the full
  // height.
  EXPECT_EQ(Vector2(corners[0]), Vector2(20.f, 0.f));
  EXPECT_EQ(Vector2(corners[2]), Vector2(40.f, 40.f));
}

// Each setter gets one bad value: a zero width, a NaN and a negative scale. The getters must then
// return what held before, and each refusal must leave an error in the log.
TEST_F(UiTest, BadScreenAndScaleValuesAreRefusedWithTheirLine) {
  engine::Canvas* canvas = MakeCanvas();
  auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
  engine::Canvas::SetScreenSize({0.f, 1080.f});
  scaler->SetReferenceResolution({std::nanf(""), 600.f});
  scaler->SetScaleFactor(-1.f);
  EXPECT_EQ(engine::Canvas::screenSize(), kScreen);
  // Nothing set a reference resolution earlier in this test, so 800 x 600 is the scaler's default.
  EXPECT_EQ(scaler->referenceResolution(), Vector2(800.f, 600.f));
  EXPECT_EQ(canvas->scaleFactor(), 1.f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "screen size 0x1080 refused"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "reference resolution"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "scale factor -1 refused"));
}

}  // namespace
}  // namespace uitest
