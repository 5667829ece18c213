/*
 * Exercises the static helpers of AppUtilities: text formatting, angle and ballistics maths, the
 * shake, the component search and the tween shortcuts. The pure functions are checked against
 * tables of inputs and expected results, and a failing row prints its name or input. The shake,
 * search and tween tests run in an engine from EngineFixture and move it on by hand with Step and
 * StepFrames while they change the time scale. The tween shortcuts share one table, ShortcutCases:
 * a row prepares a fresh Element, starts the shortcut and reads the result as a Vector4, and two
 * tests replay that table under different clocks.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/AppUtilities.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/TweenWorld.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Outline.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// Wide enough for expected values typed with four or five decimals, which could not match a float
// result exactly.
constexpr float kTol = 1e-3f;

// Compares axis by axis with non-fatal checks, so one failure report shows each axis that is off.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// ---- text

TEST(AppUtilitiesText, CurrencySymbolsAreUtf8Markup) {
  // The symbol is spelled as bytes, so the comparison does not depend on the encoding of this
  // source file. A hex escape swallows as many hex digits as follow it; here the '<' ends the last
  // one.
  EXPECT_EQ(AppUtilities::coinsSymbol, "<color=#FDD13C>\xC2\xA3</color>");
  EXPECT_EQ(AppUtilities::experienceSymbol, "<color=#2FC5FD>\xE2\x82\xAC</color>");
}

TEST(AppUtilitiesText, FormatTimeToStringShowsMinutesAndSecondsOfTenths) {
  struct Case {
    int tenths;
    const char* expected;
  };
  // The input is in tenths of a second and the leftover tenths are cut, not rounded: 754 is 75.4 s
  // and shows 01:15, 599 is 59.9 s and shows 00:59. Minutes do not roll over into hours, so 60000
  // (6000 s) shows 100:00.
  const Case cases[] = {
      {0, "00:00"},   {9, "00:00"},   {10, "00:01"},    {599, "00:59"},
      {600, "01:00"}, {754, "01:15"}, {36000, "60:00"}, {60000, "100:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(AppUtilities::FormatTimeToString(c.tenths), c.expected) << c.tenths;
}

TEST(AppUtilitiesText, NegativeTimeIsLoggedAndShownAsZero) {
  testsupport::LogCapture logs;
  // Without the guard, dividing a negative number would give negative minutes and seconds, so the
  // whole value is replaced by zero.
  EXPECT_EQ(AppUtilities::FormatTimeToString(-754), "00:00");
  EXPECT_TRUE(logs.Has(engine::LogType::Error, "negative time"));
}

TEST(AppUtilitiesText, AddValueToStringReplacesEveryMarker) {
  EXPECT_EQ(AppUtilities::AddValueToString("Wave #&#", 3), "Wave 3");
  EXPECT_EQ(AppUtilities::AddValueToString("#&#/#&# left", -12), "-12/-12 left");
  EXPECT_EQ(AppUtilities::AddValueToString("no marker", 1), "no marker");
  // Two markers back to back do not share a '#': the text is consumed as two full markers and
  // gives two sevens.
  EXPECT_EQ(AppUtilities::AddValueToString("#&##&#", 7), "77");

  // This overload knows two markers, &#& for the text and #&# for the number, and each may occur
  // more than once.
  EXPECT_EQ(AppUtilities::AddValueToString("&#& has #&# kills, &#&!", "Ann", 40), "Ann has 40 kills, Ann!");
  EXPECT_EQ(AppUtilities::AddValueToString("&#&", "", 1), "");
  // The name goes in first, so a marker inside it is filled too.
  EXPECT_EQ(AppUtilities::AddValueToString("&#&", "x#&#", 5), "x5");
}

// ---- angles and curves

TEST(AppUtilitiesMath, FormulaSpotChecks) {
  // The calls run while the table is being built, so the loop below only compares numbers and uses
  // the name to tell the rows apart.
  struct Case {
    const char* name;
    float actual;
    float expected;
  };
  // The rows can be checked by hand. FoV at x2 is 2·atan(tan(30°) / 2) = 32.2042°, not simply 30°.
  // From height 5 at 30° the flight lasts (5 + √(25 + 2·9.81·5)) / 9.81 = 1.64068 s, and 8.66025
  // m/s across gives 14.2087. The three-argument TimeOfFlight takes no gravity between speed and
  // angle. AngleOfReach answers in radians, while the needed angles are in degrees: Angle1 is the
  // steep solution, Angle2 the flat one, and for a target at launch height they add up to 90°.
  const Case cases[] = {
      {"AngleToVector2D(0).x", AppUtilities::AngleToVector2D(0.f).x, 1.f},
      {"AngleToVector2D(90).x", AppUtilities::AngleToVector2D(90.f).x, 0.f},
      {"AngleToVector2D(90).y", AppUtilities::AngleToVector2D(90.f).y, 1.f},
      {"AngleToVector2D(-135).x", AppUtilities::AngleToVector2D(-135.f).x, -0.70711f},
      {"AngleToVector2D(-135).y", AppUtilities::AngleToVector2D(-135.f).y, -0.70711f},
      {"FoV(60, x2)", AppUtilities::ConvertMagnificationToFoV(60.f, 2.f), 32.2042f},
      {"FoV(60, x1)", AppUtilities::ConvertMagnificationToFoV(60.f, 1.f), 60.f},
      {"HorizontalDistance(10, g, 45, 0)", AppUtilities::TrajectoryHorizontalDistance(10.f, 9.81f, 45.f, 0.f),
       10.1937f},
      {"HorizontalDistance(10, g, 30, 5)", AppUtilities::TrajectoryHorizontalDistance(10.f, 9.81f, 30.f, 5.f),
       14.2087f},
      {"TimeOfFlight(10, 45, 10)", AppUtilities::TrajectoryTimeOfFlight(10.f, 45.f, 10.f), 1.41421f},
      {"TimeOfFlight defaults", AppUtilities::TrajectoryTimeOfFlight(), 1.41421f},
      {"TimeOfFlight(10, g, 45, 0)", AppUtilities::TrajectoryTimeOfFlight(10.f, 9.81f, 45.f, 0.f), 1.44160f},
      {"TimeOfFlight(10, g, 30, 5)", AppUtilities::TrajectoryTimeOfFlight(10.f, 9.81f, 30.f, 5.f), 1.64068f},
      {"AngleOfReach(10, g, 5) rad", AppUtilities::TrajectoryAngleOfReach(10.f, 9.81f, 5.f), 0.25633f},
      {"HeightAt(10, g, 45, 5, 0)", AppUtilities::TrajectoryHeightAtHorDistance(10.f, 9.81f, 45.f, 5.f, 0.f), 2.5475f},
      {"HeightAt(10, g, 45, 5, 3)", AppUtilities::TrajectoryHeightAtHorDistance(10.f, 9.81f, 45.f, 5.f, 3.f), 5.5475f},
      {"NeededAngle1((5,0), 10)", AppUtilities::TrajectoryFindNeededAngle1({5.f, 0.f}, 10.f), 75.3133f},
      {"NeededAngle2((5,0), 10)", AppUtilities::TrajectoryFindNeededAngle2({5.f, 0.f}, 10.f), 14.6867f},
      {"NeededAngle1((5,2), 10)", AppUtilities::TrajectoryFindNeededAngle1({5.f, 2.f}, 10.f), 73.0146f},
      {"NeededAngle2((5,2), 10)", AppUtilities::TrajectoryFindNeededAngle2({5.f, 2.f}, 10.f), 38.7868f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, kTol) << c.name;
}

TEST(AppUtilitiesMath, NeededAnglesLandOnTheTarget) {
  const Vector2 target{5.f, 2.f};
  // Comes first and is fatal because an unreachable target would give NaN angles, and the loop
  // would then fail without showing the cause.
  ASSERT_TRUE(AppUtilities::TrajectoryCanHitPoint(target, 10.f));
  // Both solutions are fed back into the height formula: the steep and the flat shot must each
  // pass through height 2 at distance 5. The angle finders get no gravity here, so their default
  // has to agree with the 9.81 passed below.
  for (float angle : {AppUtilities::TrajectoryFindNeededAngle1(target, 10.f),
                      AppUtilities::TrajectoryFindNeededAngle2(target, 10.f)}) {
    EXPECT_NEAR(AppUtilities::TrajectoryHeightAtHorDistance(10.f, 9.81f, angle, target.x, 0.f), target.y, kTol)
        << angle;
  }
}

TEST(AppUtilitiesMath, PointsOutOfReachAreReportedAndGiveNaN) {
  // The greatest range at 10 m/s on flat ground is v²/g ≈ 10.19.
  EXPECT_TRUE(AppUtilities::TrajectoryCanHitPoint({10.1f, 0.f}, 10.f));
  EXPECT_FALSE(AppUtilities::TrajectoryCanHitPoint({10.3f, 0.f}, 10.f));
  EXPECT_FALSE(AppUtilities::TrajectoryCanHitPoint({0.f, 5.2f}, 10.f));  // apex of a vertical shot is ≈ 5.097
  // The launch-angle formula takes the root of v⁴ − g(g·x² + 2·y·v²). At x = 20 and y = 0 that is
  // about 10000 − 38494, which is negative, so no real angle exists. The check uses isnan because
  // NaN does not compare equal even to itself.
  EXPECT_TRUE(std::isnan(AppUtilities::TrajectoryFindNeededAngle1({20.f, 0.f}, 10.f)));
  EXPECT_TRUE(std::isnan(AppUtilities::TrajectoryFindNeededAngle2({20.f, 0.f}, 10.f)));
}

TEST(AppUtilitiesMath, MagnificationNotAboveZeroKeepsTheFieldOfView) {
  testsupport::LogCapture logs;
  // NaN is in the list because each ordered comparison with it is false: a guard written as
  // "magnification <= 0" would let it through, so the condition has to be phrased to catch it.
  for (float magnification : {0.f, -2.f, NAN}) {
    EXPECT_EQ(AppUtilities::ConvertMagnificationToFoV(60.f, magnification), 60.f) << magnification;
  }
  // One line for each of the three magnifications, so the fallback is never silent and never
  // logged twice.
  EXPECT_EQ(logs.Count(engine::LogType::Error, "Magnification must be above 0"), 3);
}

TEST(AppUtilitiesMath, FibonacciCountsFromOneOneAndWrapsPast32Bits) {
  struct Case {
    int n;
    int expected;
  };
  // Zero and negative positions give 0. Position 46 is the last that fits a 32-bit int; at 47 the
  // sum 2971215073 − 4294967296 gives −1323752223. Signed overflow is undefined in C++, so the
  // function can promise this value only if it adds in unsigned or wider arithmetic.
  const Case cases[] = {
      {-5, 0},
      {0, 0},
      {1, 1},
      {2, 1},
      {3, 2},
      {4, 3},
      {10, 55},
      {20, 6765},
      {46, 1836311903},
      // 2971215073 does not fit: it wraps like 32-bit signed arithmetic.
      {47, -1323752223},
  };
  for (const Case& c : cases) EXPECT_EQ(AppUtilities::Fibonacci(c.n), c.expected) << c.n;
}

TEST(AppUtilitiesMath, ClampAngleKeepsAngleOnTheArc) {
  struct Case {
    float angle, min, max, expected;
  };
  // An angle off the arc goes to the end that is nearer around the circle. For −30..30, 200 is 170
  // from 30 but 130 from 330, so it gives 330, while 100 is 70 from 30 and gives 30. The lower end
  // −30 is therefore reported as 330, which callers must expect when they compare the result with
  // min.
  const Case cases[] = {
      // An arc across 0: results come back in [0, 360).
      {10.f, -30.f, 30.f, 10.f},
      {40.f, -30.f, 30.f, 30.f},
      {-40.f, -30.f, 30.f, 330.f},
      {-20.f, -30.f, 30.f, 340.f},
      {100.f, -30.f, 30.f, 30.f},
      {200.f, -30.f, 30.f, 330.f},
      // An arc that does not cross 0.
      {50.f, 10.f, 80.f, 50.f},
      {5.f, 10.f, 80.f, 10.f},
      {100.f, 10.f, 80.f, 80.f},
      {350.f, 10.f, 80.f, 10.f},
      // Whole turns are removed first.
      {370.f, 10.f, 80.f, 10.f},
      {-300.f, 10.f, 80.f, 60.f},
      {740.f, 0.f, 90.f, 20.f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AppUtilities::ClampAngle(c.angle, c.min, c.max), c.expected, kTol)
        << c.angle << " in [" << c.min << ", " << c.max << "]";
  }
}

TEST(AppUtilitiesMath, ClampAngle2ShiftsByATurnThenTakesTheNearerEnd) {
  struct Case {
    float angle, min, max, expected;
  };
  // Unlike ClampAngle, results stay in the terms of the given range: 350 within −30..30 becomes
  // −10, and −300 within 20..80 becomes 60. When a turn does not bring the angle inside, the
  // nearer end wins, so 90 goes to 80. The angle 180 lies 90 from both −90 and 90, hence the tie.
  const Case cases[] = {
      // Range across 0.
      {10.f, -30.f, 30.f, 10.f},
      {350.f, -30.f, 30.f, -10.f},
      {-100.f, -30.f, 30.f, -30.f},
      {100.f, -30.f, 30.f, 30.f},
      {180.f, -90.f, 90.f, 90.f},  // a tie goes to max
      // Positive range.
      {50.f, 20.f, 80.f, 50.f},
      {-300.f, 20.f, 80.f, 60.f},
      {10.f, 20.f, 80.f, 20.f},
      {90.f, 20.f, 80.f, 80.f},
      // Range ending at 0: never shifted.
      {-10.f, -90.f, 0.f, -10.f},
      {30.f, -90.f, 0.f, 0.f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AppUtilities::ClampAngle2(c.angle, c.min, c.max), c.expected, kTol)
        << c.angle << " in [" << c.min << ", " << c.max << "]";
  }
}

TEST(AppUtilitiesMath, CatmullRomPassesThroughTheInnerPoints) {
  const Vector3 p0{-1.f, 4.f, 0.f}, p1{0.f, 0.f, 0.f}, p2{2.f, 1.f, -3.f}, p3{5.f, 5.f, 5.f};
  // The curve runs between the two middle points; p0 and p3 are deliberately irregular, since they
  // may bend the curve but must not move its ends.
  ExpectNear(AppUtilities::CatmullRom(p0, p1, p2, p3, 0.f), p1);
  ExpectNear(AppUtilities::CatmullRom(p0, p1, p2, p3, 1.f), p2);
  // Evenly spaced points on a line give the line.
  const Vector3 a{0.f}, step{1.f, 2.f, -1.f};
  // The parameter covers the segment from the second to the third point, so 0.25 lies 1 + 0.25
  // steps from the first one.
  ExpectNear(AppUtilities::CatmullRom(a, a + step, a + 2.f * step, a + 3.f * step, 0.25f), a + 1.25f * step);
}

// ---- ballistics with a launch height

TEST(AppUtilitiesTrajectory, NegativeInitHeightIsLoggedAndGivesZero) {
  testsupport::LogCapture logs;
  EXPECT_EQ(AppUtilities::TrajectoryHorizontalDistance(10.f, 9.81f, 45.f, -1.f), 0.f);
  EXPECT_EQ(AppUtilities::TrajectoryTimeOfFlight(10.f, 9.81f, 45.f, -1.f), 0.f);
  EXPECT_EQ(AppUtilities::TrajectoryHeightAtHorDistance(10.f, 9.81f, 45.f, 1.f, -1.f), 0.f);
  const Vector3 start{1.f, 2.f, 3.f};
  // A refused path still holds the start point, so a caller can read its first element without
  // checking for an empty list.
  auto path = AppUtilities::TrajectoryPredictedPath(start, {1.f, 1.f, 0.f}, {0.f, -9.81f, 0.f}, -0.5f, 10);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0], start);
  // Four calls, four lines: a helper that forwarded a bad height to another helper and let both
  // log would break this count.
  EXPECT_EQ(logs.Count(engine::LogType::Error, "initHeight needs to be greater than 0"), 4);
}

TEST(AppUtilitiesTrajectory, PredictedPathEndsOnTheLandingPlaneAtFullRange) {
  struct Case {
    const char* name;
    Vector3 velocity;
    Vector3 gravity;
    Vector3 forward;  // horizontal direction of the launch
    Vector3 up;
    float angle;  // of the launch above the horizontal
    float range;  // hand-computed for speed 5 and height 10
  };
  // Each launch has 3 m/s across and 4 m/s along the vertical. Upwards, the fall from height 10
  // lasts (4 + √(16 + 2·9.81·10)) / 9.81 = 1.8927 s, so the range is 5.6780; downwards, the 4
  // turns negative, the time is 1.0772 s and the range 3.2315. The last row turns gravity to −z,
  // which fails if the path takes y as up instead of the opposite of gravity.
  const Case cases[] = {
      {"upwards", {3.f, 4.f, 0.f}, {0.f, -9.81f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, 53.1301f, 5.6780f},
      {"downwards", {0.f, -4.f, -3.f}, {0.f, -9.81f, 0.f}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, -53.1301f, 3.2315f},
      {"gravity along -z", {0.f, 3.f, 4.f}, {0.f, 0.f, -9.81f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, 53.1301f, 5.6780f},
  };
  const Vector3 start{1.f, 10.f, 2.f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = AppUtilities::TrajectoryPredictedPath(start, c.velocity, c.gravity, 10.f, 10);
    // Fatal, because the loop below indexes ten points.
    ASSERT_EQ(path.size(), 10u);
    // The last point is a full range forward and exactly the launch height below the start, which
    // puts it on the landing plane.
    ExpectNear(path.back(), start + c.forward * c.range - c.up * 10.f);
    // Evenly spaced along forward, and each point on the flight curve.
    for (int k = 1; k <= 10; ++k) {
      // The start itself is not in the path: the first element is already one tenth of the range
      // away, so point k sits at index k − 1.
      const Vector3 offset = path[static_cast<std::size_t>(k - 1)] - start;
      float distance = c.range * static_cast<float>(k) / 10.f;
      EXPECT_NEAR(glm::dot(offset, c.forward), distance, kTol) << k;
      // The height function measures from the landing plane, with 10 as its launch height, while
      // the offset is measured from the start; taking 10 off brings both to the same origin.
      float height = AppUtilities::TrajectoryHeightAtHorDistance(5.f, 9.81f, c.angle, distance, 10.f);
      EXPECT_NEAR(glm::dot(offset, c.up), height - 10.f, kTol) << k;
    }
  }
}

TEST(AppUtilitiesTrajectory, DegeneratePredictedPathGivesTheStartPointAndOneErrorLine) {
  struct Case {
    const char* name;
    Vector3 velocity;
    Vector3 gravity;
    int iterations;
  };
  // These inputs leave a direction or a step undefined. Without gravity there is no up, a vertical
  // or zero velocity has no horizontal part to normalise, and zero iterations would divide the
  // range by nothing. Going on would fill the path with NaN or infinite points.
  const Case cases[] = {
      {"no gravity", {3.f, 4.f, 0.f}, {0.f, 0.f, 0.f}, 10},
      {"no velocity", {0.f, 0.f, 0.f}, {0.f, -9.81f, 0.f}, 10},
      {"straight up", {0.f, 7.f, 0.f}, {0.f, -9.81f, 0.f}, 10},
      {"straight down", {0.f, -7.f, 0.f}, {0.f, -9.81f, 0.f}, 10},
      {"NaN velocity", {NAN, 1.f, 0.f}, {0.f, -9.81f, 0.f}, 10},
      {"no iterations", {3.f, 4.f, 0.f}, {0.f, -9.81f, 0.f}, 0},
      {"negative iterations", {3.f, 4.f, 0.f}, {0.f, -9.81f, 0.f}, -3},
  };
  const Vector3 start{1.f, 2.f, 3.f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row keeps the count below at one; a capture shared by the loop would
    // add up the rows.
    testsupport::LogCapture logs;
    auto path = AppUtilities::TrajectoryPredictedPath(start, c.velocity, c.gravity, 10.f, c.iterations);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], start);
    EXPECT_EQ(logs.Count(engine::LogType::Error, "TrajectoryPredictedPath"), 1);
  }
}

// ---- shake and search

class AppUtilitiesScene : public testsupport::EngineTest {
 protected:
  // The host, which runs the shake, and the target, which is moved, are separate objects, so a
  // test can switch off or destroy one and leave the other alone. Home is not the origin, so a
  // shake that ended at zero instead of at its starting place would be noticed.
  AppUtilitiesScene() {
    _host = engine::GameObject::Create("host")->AddComponent<engine::Component>();
    _target = engine::GameObject::Create("target", engine::GameObject::Create("parent")->transform());
    _target->transform()->SetLocalPosition(kHome);
  }
  static constexpr Vector3 kHome{1.f, 2.f, 3.f};
  // Plain pointers that the fixture does not delete. After a test destroys the target, _target
  // must not be used again.
  engine::Component* _host;
  engine::GameObject* _target;
};

TEST_F(AppUtilitiesScene, ShakeStaysWithinPowerAndEndsExactlyAtHomeInRealTime) {
  // The second pass runs with the game paused and must behave the same, so the waits of the shake
  // have to count real time. It also starts from the home position that the first pass restored.
  for (float timeScale : {1.f, 0.f}) {
    SCOPED_TRACE(timeScale);
    engine::Time::SetTimeScale(timeScale);
    // The three numbers are the greatest offsets along x, y and z. Zero for z means that this axis
    // may not move at all, hence the exact comparison below.
    AppUtilities::AnimateShake(_target, 0.5f, 1.f, 0.f, _host);
    // The first round looks at the object right after the call, before a frame has passed, so the
    // limits hold from the start.
    for (int frame = 0; frame < 4; ++frame) {
      const Vector3 offset = _target->transform()->localPosition() - kHome;
      EXPECT_LE(std::abs(offset.x), 0.5f);
      EXPECT_LE(std::abs(offset.y), 1.f);
      EXPECT_EQ(offset.z, 0.f);
      Step(0.025f);
    }
    // Five waits of 0.02 s each, one frame apiece at this rate.
    Step(0.025f);
    // The comparison is exact: the shake must write the remembered position back, as adding and
    // subtracting offsets would leave rounding errors. The three extra frames then show that
    // nothing goes on moving the object.
    EXPECT_EQ(_target->transform()->localPosition(), kHome);
    StepFrames(3, 0.025f);
    EXPECT_EQ(_target->transform()->localPosition(), kHome);
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AppUtilitiesScene, ShakeCutShortStillPutsTheObjectBack) {
  AppUtilities::AnimateShake(_target, 1.f, 1.f, 1.f, _host);
  Step(0.025f);
  _host->gameObject()->SetActive(false);
  // There is no Step after the host is switched off, so the position must be restored while the
  // routine is being stopped, not on a later frame.
  EXPECT_EQ(_target->transform()->localPosition(), kHome);
}

TEST_F(AppUtilitiesScene, ShakeOfAnObjectDestroyedMidwayEndsQuietly) {
  AppUtilities::AnimateShake(_target, 1.f, 1.f, 1.f, _host);
  Step(0.025f);
  engine::DestroyImmediate(_target);
  // The host is still active, so its routine is resumed after the target is gone and has to notice
  // that before it writes a position. Eight frames are more than the five that a full shake takes,
  // and none of the routine may be left afterwards.
  StepFrames(8, 0.025f);
  EXPECT_EQ(engine().routines().count(), 0u);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AppUtilitiesScene, ShakeWithoutTargetOrHostIsRefused) {
  AppUtilities::AnimateShake(nullptr, 1.f, 1.f, 1.f, _host);
  AppUtilities::AnimateShake(_target, 1.f, 1.f, 1.f, nullptr);
  // Each refused call logs one line and returns without touching the target, which the second call
  // did receive.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "AnimateShake needs"), 2);
  EXPECT_EQ(_target->transform()->localPosition(), kHome);
}

// A component that carries a label, so the search test can compare names and their order instead
// of pointers.
class Marker : public engine::Component {
 public:
  explicit Marker(std::string label = {}) : _label(std::move(label)) {}
  const std::string& label() const { return _label; }

 private:
  std::string _label;
};

// Derived from Marker so that a search for the base type has to return it as well, while a search
// for this type must leave plain Markers out.
class SpecialMarker : public Marker {
 public:
  using Marker::Marker;
};

// Results come depth first: the components of an object in the order they were added, then its
// children, then the next root. The inactive objects are a child and a root, so skipping either
// kind shows up as a gap in the labels.
TEST_F(AppUtilitiesScene, FindObjectsOfTypeAllIncludesInactiveInHierarchyOrder) {
  using engine::GameObject;
  GameObject* a = GameObject::Create("a");
  a->AddComponent<Marker>("a1");
  a->AddComponent<SpecialMarker>("a2");
  GameObject* a1 = GameObject::Create("a/child", a->transform());
  a1->AddComponent<Marker>("a.child");
  a1->SetActive(false);
  // Active itself but below an inactive parent, which a search that looks at the state of the
  // whole hierarchy would drop.
  GameObject* grandchild = GameObject::Create("a/child/grandchild", a1->transform());
  grandchild->AddComponent<Marker>("a.child.grandchild");
  GameObject* b = GameObject::Create("b");
  b->AddComponent<SpecialMarker>("b");
  b->SetActive(false);
  GameObject::Create("c")->AddComponent<Marker>("c");

  // Generic because the two searches return lists of different pointer types; both kinds convert
  // to const Marker*.
  auto labels = [](const auto& found) {
    std::vector<std::string> out;
    for (const Marker* m : found) out.push_back(m->label());
    return out;
  };
  EXPECT_EQ(labels(AppUtilities::FindObjectsOfTypeAll<Marker>()),
            (std::vector<std::string>{"a1", "a2", "a.child", "a.child.grandchild", "b", "c"}));
  EXPECT_EQ(labels(AppUtilities::FindObjectsOfTypeAll<SpecialMarker>()), (std::vector<std::string>{"a2", "b"}));
}

// ---- tween shortcuts

using engine::Color;
using engine::EaseType;
using engine::Vector4;

// Puts a colour into the same four-number form as sizes, positions and scales, so that one
// comparison serves every row of the table.
Vector4 Rgba(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// One UI element with every component a shortcut animates.
struct Element {
  // Members are initialised in the order they are declared, so go must stay first, and transform
  // is read after RectTransform::Ensure has worked on the object. There is no destructor, so the
  // engine object stays when an Element goes out of scope.
  engine::GameObject* go = engine::GameObject::Create("element");
  engine::RectTransform* rect = engine::RectTransform::Ensure(*go);
  engine::Image* image = go->AddComponent<engine::Image>();
  engine::CanvasGroup* group = go->AddComponent<engine::CanvasGroup>();
  engine::Outline* outline = go->AddComponent<engine::Outline>();
  engine::Transform* transform = go->transform();
};

// One row of the shortcut table, filled by position: the order of the fields matters, and a row
// that sets hasCompletion must also spell out the two flags before it.
struct ShortcutCase {
  const char* name;
  std::function<void(Element&)> prepare;  // the state before the call
  // Starts the shortcut (from, to, 1 s, the delay, the easing, the real-time flag and, when it
  // has one, the completion action).
  std::function<void(Element&, float delay, EaseType, bool ignoreTimeScale, std::function<void()>)> animate;
  // Returns the animated property padded with zeros to four numbers, including the parts that the
  // shortcut must leave alone.
  std::function<Vector4(Element&)> read;
  Vector4 before, from, to;  // the components that a shortcut keeps are the same in all three
  // True if the call itself writes the start value. The single-axis scales are the exception: they
  // keep the old value until their delay is over.
  bool setsAtOnce = true;
  // Set for shortcuts that take no time-scale flag and run on real time; their lambdas ignore the
  // bool they are handed.
  bool alwaysRealTime = false;
  // If false, the lambda drops the action it is given, and the tests expect it not to run.
  bool hasCompletion = false;
};

std::vector<ShortcutCase> ShortcutCases() {
  using E = Element;
  using Done = std::function<void()>;
  auto size = [](E& e) { return Vector4(e.rect->sizeDelta(), 0.f, 0.f); };
  auto anchored = [](E& e) { return Vector4(e.rect->anchoredPosition(), 0.f, 0.f); };
  auto euler = [](E& e) { return Vector4(e.transform->localEulerAngles(), 0.f); };
  auto scale = [](E& e) { return Vector4(e.transform->localScale(), 0.f); };
  auto position = [](E& e) { return Vector4(e.transform->localPosition(), 0.f); };
  auto layout = [](E& e) {
    // These values differ from the ends of the tweens below, so an axis that should stay put is
    // caught if it gets overwritten. AnimateRectSizeX, for example, moves the width from 10 to 30
    // while the height has to stay 40.
    e.rect->SetSizeDelta({100.f, 40.f});
    e.rect->SetAnchoredPosition({5.f, 7.f});
  };
  auto tilted = [](E& e) { e.transform->SetLocalEulerAngles({20.f, 30.f, 40.f}); };
  auto grown = [](E& e) { e.transform->SetLocalScale({1.f, 2.f, 3.f}); };
  auto none = [](E&) {};
  return {
      {"AnimateRectSizeX",
       layout,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateRectSizeX(e.rect, 10.f, 30.f, 1.f, d, t, r);
       },
       size,
       {100.f, 40.f, 0.f, 0.f},
       {10.f, 40.f, 0.f, 0.f},
       {30.f, 40.f, 0.f, 0.f}},
      {"AnimateRectSizeY",
       layout,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateRectSizeY(e.rect, 10.f, 30.f, 1.f, d, t, r);
       },
       size,
       {100.f, 40.f, 0.f, 0.f},
       {100.f, 10.f, 0.f, 0.f},
       {100.f, 30.f, 0.f, 0.f}},
      {"AnimateRectSize",
       layout,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateRectSize(e.rect, {0.f, 10.f}, {200.f, 50.f}, 1.f, d, t, r);
       },
       size,
       {100.f, 40.f, 0.f, 0.f},
       {0.f, 10.f, 0.f, 0.f},
       {200.f, 50.f, 0.f, 0.f}},
      {"AnimateAnchoredPositionX",
       layout,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateAnchoredPositionX(e.rect, -50.f, 50.f, 1.f, d, t, r);
       },
       anchored,
       {5.f, 7.f, 0.f, 0.f},
       {-50.f, 7.f, 0.f, 0.f},
       {50.f, 7.f, 0.f, 0.f}},
      {"AnimateAnchoredPositionY",
       layout,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateAnchoredPositionY(e.rect, -50.f, 50.f, 1.f, d, t, r);
       },
       anchored,
       {5.f, 7.f, 0.f, 0.f},
       {5.f, -50.f, 0.f, 0.f},
       {5.f, 50.f, 0.f, 0.f}},
      {"AnimateLocalPosition",
       none,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateLocalPosition(e.go, {0.f, 0.f, 4.f}, {8.f, 4.f, 0.f}, 1.f, d, t, r);
       },
       position,
       {0.f, 0.f, 0.f, 0.f},
       {0.f, 0.f, 4.f, 0.f},
       {8.f, 4.f, 0.f, 0.f}},
      {"AnimateLocalPosition with an action",
       none,
       [](E& e, float d, EaseType t, bool r, Done done) {
         AppUtilities::AnimateLocalPosition(e.go, {0.f, 0.f, 4.f}, {8.f, 4.f, 0.f}, 1.f, d, t, r, done);
       },
       position,
       {0.f, 0.f, 0.f, 0.f},
       {0.f, 0.f, 4.f, 0.f},
       {8.f, 4.f, 0.f, 0.f},
       true,
       false,
       true},
      {"AnimateLocalRotationY",
       tilted,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateLocalRotationY(e.transform, 10.f, 50.f, 1.f, d, t, r);
       },
       euler,
       {20.f, 30.f, 40.f, 0.f},
       {20.f, 10.f, 40.f, 0.f},
       {20.f, 50.f, 40.f, 0.f}},
      {"AnimateLocalRotationZ",
       tilted,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateLocalRotationZ(e.transform, 10.f, 50.f, 1.f, d, t, r);
       },
       euler,
       {20.f, 30.f, 40.f, 0.f},
       {20.f, 30.f, 10.f, 0.f},
       {20.f, 30.f, 50.f, 0.f}},
      {"AnimateAlpha of a graphic",
       [](E& e) {
         // Red at half opacity: the fade must start from its own 1, not from the current 0.5, and
         // must not touch the red.
         e.image->SetColor({1.f, 0.f, 0.f, 0.5f});
       },
       [](E& e, float d, EaseType t, bool r, Done) { AppUtilities::AnimateAlpha(e.image, 1.f, 0.f, 1.f, d, t, r); },
       [](E& e) { return Rgba(e.image->color()); },
       {1.f, 0.f, 0.f, 0.5f},
       {1.f, 0.f, 0.f, 1.f},
       {1.f, 0.f, 0.f, 0.f}},
      {"AnimateAlpha of a graphic with an action",
       [](E& e) {
         e.image->SetColor({1.f, 0.f, 0.f, 0.5f});
       },
       [](E& e, float d, EaseType t, bool r, Done done) {
         AppUtilities::AnimateAlpha(e.image, 1.f, 0.f, 1.f, d, t, r, done);
       },
       [](E& e) { return Rgba(e.image->color()); },
       {1.f, 0.f, 0.f, 0.5f},
       {1.f, 0.f, 0.f, 1.f},
       {1.f, 0.f, 0.f, 0.f},
       true,
       false,
       true},
      {"AnimateAlpha of a canvas group",
       [](E& e) { e.group->SetAlpha(0.5f); },
       [](E& e, float d, EaseType t, bool r, Done) { AppUtilities::AnimateAlpha(e.group, 0.f, 1.f, 1.f, d, t, r); },
       [](E& e) { return Vector4(e.group->alpha(), 0.f, 0.f, 0.f); },
       {0.5f, 0.f, 0.f, 0.f},
       {0.f, 0.f, 0.f, 0.f},
       {1.f, 0.f, 0.f, 0.f}},
      {"AnimateAlpha of a canvas group with an action",
       [](E& e) { e.group->SetAlpha(0.5f); },
       [](E& e, float d, EaseType t, bool r, Done done) {
         AppUtilities::AnimateAlpha(e.group, 0.f, 1.f, 1.f, d, t, r, done);
       },
       [](E& e) { return Vector4(e.group->alpha(), 0.f, 0.f, 0.f); },
       {0.5f, 0.f, 0.f, 0.f},
       {0.f, 0.f, 0.f, 0.f},
       {1.f, 0.f, 0.f, 0.f},
       true,
       false,
       true},
      {"AnimateAlpha of an outline",
       [](E& e) {
         e.outline->SetEffectColor({0.f, 0.5f, 1.f, 0.5f});
       },
       [](E& e, float d, EaseType t, bool r, Done) { AppUtilities::AnimateAlpha(e.outline, 0.f, 1.f, 1.f, d, t, r); },
       [](E& e) { return Rgba(e.outline->effectColor()); },
       {0.f, 0.5f, 1.f, 0.5f},
       {0.f, 0.5f, 1.f, 0.f},
       {0.f, 0.5f, 1.f, 1.f}},
      {"AnimateColor",
       none,
       [](E& e, float d, EaseType t, bool r, Done) {
         AppUtilities::AnimateColor(e.image, {1.f, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.5f, 0.f}, 1.f, d, t, r);
       },
       [](E& e) { return Rgba(e.image->color()); },
       {1.f, 1.f, 1.f, 1.f},
       {1.f, 0.f, 0.f, 1.f},
       {0.f, 1.f, 0.5f, 0.f}},
      {"AnimateScale",
       grown,
       [](E& e, float d, EaseType t, bool r, Done) { AppUtilities::AnimateScale(e.go, 0.f, 1.f, 1.f, d, t, r); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {0.f, 0.f, 0.f, 0.f},
       {1.f, 1.f, 1.f, 0.f}},
      {"AnimateScale with an action",
       grown,
       [](E& e, float d, EaseType t, bool r, Done done) {
         // The uniform scale sets all three axes to one number, so unlike the single-axis versions
         // it discards the uneven 1, 2, 3.
         AppUtilities::AnimateScale(e.go, 0.f, 1.f, 1.f, d, t, r, done);
       },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {0.f, 0.f, 0.f, 0.f},
       {1.f, 1.f, 1.f, 0.f},
       true,
       false,
       true},
      {"AnimateScaleX",
       grown,
       [](E& e, float d, EaseType t, bool, Done) { AppUtilities::AnimateScaleX(e.go, 4.f, 8.f, 1.f, d, t); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {4.f, 2.f, 3.f, 0.f},
       {8.f, 2.f, 3.f, 0.f},
       false,
       true},
      {"AnimateScaleX with an action",
       grown,
       [](E& e, float d, EaseType t, bool, Done done) { AppUtilities::AnimateScaleX(e.go, 4.f, 8.f, 1.f, d, t, done); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {4.f, 2.f, 3.f, 0.f},
       {8.f, 2.f, 3.f, 0.f},
       false,
       true,
       true},
      {"AnimateScaleY",
       grown,
       [](E& e, float d, EaseType t, bool, Done) { AppUtilities::AnimateScaleY(e.go, 4.f, 8.f, 1.f, d, t); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {1.f, 4.f, 3.f, 0.f},
       {1.f, 8.f, 3.f, 0.f},
       false,
       true},
      {"AnimateScaleY with an action",
       grown,
       [](E& e, float d, EaseType t, bool, Done done) { AppUtilities::AnimateScaleY(e.go, 4.f, 8.f, 1.f, d, t, done); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {1.f, 4.f, 3.f, 0.f},
       {1.f, 8.f, 3.f, 0.f},
       false,
       true,
       true},
      {"AnimateScaleZ",
       grown,
       [](E& e, float d, EaseType t, bool, Done) { AppUtilities::AnimateScaleZ(e.go, 4.f, 8.f, 1.f, d, t); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {1.f, 2.f, 4.f, 0.f},
       {1.f, 2.f, 8.f, 0.f},
       false,
       true},
      {"AnimateScaleZ with an action",
       grown,
       [](E& e, float d, EaseType t, bool, Done done) { AppUtilities::AnimateScaleZ(e.go, 4.f, 8.f, 1.f, d, t, done); },
       scale,
       {1.f, 2.f, 3.f, 0.f},
       {1.f, 2.f, 4.f, 0.f},
       {1.f, 2.f, 8.f, 0.f},
       false,
       true,
       true},
  };
}

class AppUtilitiesTweens : public testsupport::EngineTest {
 protected:
  // Reads the state through the row's own reader; the shortcut name, the moment and the component
  // index in the message identify a failure inside the shared loops.
  void ExpectAt(const ShortcutCase& c, Element& e, const Vector4& expected, const char* when) {
    Vector4 actual = c.read(e);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << c.name << " " << when << " [" << i << "]";
  }
};

// Paused game (time scale 0), real-time tweens: the start value at once, held through the
// delay, the easing on the way and the end value at the end time, then the action once.
TEST_F(AppUtilitiesTweens, EachShortcutStartsAtOnceEasesAfterItsDelayAndEndsOnRealTime) {
  engine::Time::SetTimeScale(0.f);
  for (const ShortcutCase& c : ShortcutCases()) {
    // Each row gets its own object, so no tween can write to something that a later row reads.
    Element e;
    c.prepare(e);
    int completions = 0;
    c.animate(e, 0.5f, EaseType::easeInQuad, true, [&] { ++completions; });
    // Picks what should be visible until the delay ends: AnimateRectSizeX already shows width 10,
    // whereas AnimateScaleX still shows the old scale of 1.
    Vector4 start = c.setsAtOnce ? c.from : c.before;
    ExpectAt(c, e, start, "at the call");
    // Quarter seconds are exact in binary, so the steps add up to the delay and the end time
    // without rounding, and each check falls on the intended frame.
    Step(0.25f);
    ExpectAt(c, e, start, "during the delay");
    Step(0.25f);
    ExpectAt(c, e, c.from, "when the delay ends");
    StepFrames(2, 0.25f);
    // Half of the one second has passed, and quadratic easing gives 0.5² = 0.25 of the way: a
    // width from 10 to 30 stands at 15, where a linear tween would show 20.
    ExpectAt(c, e, c.from + (c.to - c.from) * 0.25f, "halfway (eased in)");
    Step(0.25f);
    // At three quarters of the way the action must not have run yet; the next step reaches 1.5 s,
    // the delay plus the duration.
    EXPECT_EQ(completions, 0) << c.name;
    Step(0.25f);
    ExpectAt(c, e, c.to, "at the end");
    EXPECT_EQ(completions, c.hasCompletion ? 1 : 0) << c.name;
    StepFrames(2, 0.25f);
    EXPECT_EQ(completions, c.hasCompletion ? 1 : 0) << c.name;
  }
  // Finished tweens must have been removed, not merely stopped.
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// The same calls on game time wait while the game is paused; the single-axis scales always run.
TEST_F(AppUtilitiesTweens, OnGameTimeAPauseHoldsEveryShortcutButTheSingleAxisScales) {
  engine::Time::SetTimeScale(0.f);
  for (const ShortcutCase& c : ShortcutCases()) {
    Element e;
    c.prepare(e);
    // The action captures nothing because most of these tweens are left half done and live on
    // after the round that started them.
    c.animate(e, 0.f, EaseType::linear, false, [] {});
    StepFrames(8, 0.25f);
    // Two seconds are twice the duration, so a real-time tween has finished while one on game time
    // has not left its start value.
    ExpectAt(c, e, c.alwaysRealTime ? c.to : c.from, "after 2 s of pause");
    engine::Time::SetTimeScale(1.f);
    StepFrames(2, 0.25f);
    // Only these two frames count for game time: half of a linear second, so a width from 10 to 30
    // stands at 20.
    ExpectAt(c, e, c.alwaysRealTime ? c.to : c.from + (c.to - c.from) * 0.5f, "0.5 s into play");
    // Pauses again so that the next row starts under the same conditions.
    engine::Time::SetTimeScale(0.f);
  }
}

TEST_F(AppUtilitiesTweens, AlphaKeepsTheColourOfTheCallAndPartialTweensReadTheRestFresh) {
  Element e;
  e.image->SetColor({1.f, 0.f, 0.f, 1.f});
  e.rect->SetSizeDelta({100.f, 40.f});
  AppUtilities::AnimateAlpha(e.image, 1.f, 0.f, 1.f, 0.f, EaseType::linear, false);
  AppUtilities::AnimateRectSizeX(e.rect, 0.f, 100.f, 1.f, 0.f, EaseType::linear, false);
  Step(0.25f);
  // Both changes come between two frames of the running tweens. The fade writes the whole colour
  // it remembered at the call and wipes out the blue, whereas the width tween reads the current
  // height on each update and keeps the 80.
  e.image->SetColor({0.f, 0.f, 1.f, 1.f});  // recoloured and resized by someone else mid-tween
  e.rect->SetSizeDelta({0.f, 80.f});
  Step(0.25f);
  EXPECT_EQ(e.image->color(), (Color{1.f, 0.f, 0.f, 0.5f}));  // still red while it fades
  EXPECT_EQ(e.rect->sizeDelta(), (Vector2{50.f, 80.f}));
}

TEST_F(AppUtilitiesTweens, TheEventOverloadRaisesItOnceAndADestroyedTargetCallsNothing) {
  Element e;
  engine::Event<> arrived;
  int raised = 0;
  arrived += [&] { ++raised; };
  AppUtilities::AnimateLocalPosition(e.go, {0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 0.5f, 0.f, EaseType::linear, false,
                                     arrived);
  // Four frames are one second, twice the duration, so a second raise after the end would be
  // counted too.
  StepFrames(4, 0.25f);
  EXPECT_EQ(raised, 1);

  Element doomed;
  bool completed = false;
  AppUtilities::AnimateScale(doomed.go, 0.f, 1.f, 1.f, 0.f, EaseType::linear, true, [&] { completed = true; });
  // Two tweens on the same object, one aimed at the object and one at a component, since each kind
  // of target has to be recognised as destroyed.
  AppUtilities::AnimateAlpha(doomed.group, 0.f, 1.f, 1.f, 0.f, EaseType::linear, true, [&] { completed = true; });
  Step(0.25f);
  engine::DestroyImmediate(doomed.go);
  // This runs past the point where both tweens would have ended; they must be dropped without
  // calling their actions.
  StepFrames(4, 0.25f);
  EXPECT_FALSE(completed);
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

TEST_F(AppUtilitiesTweens, AMissingTargetIsLoggedAndAnimatesNothing) {
  AppUtilities::AnimateRectSizeX(nullptr, 0.f, 1.f, 1.f, 0.f, EaseType::linear, false);
  // The cast picks the overload: AnimateAlpha also takes graphics and outlines, so a bare nullptr
  // would be ambiguous.
  AppUtilities::AnimateAlpha(static_cast<engine::CanvasGroup*>(nullptr), 0.f, 1.f, 1.f, 0.f, EaseType::linear, false,
                             [] {});
  AppUtilities::AnimateScaleZ(nullptr, 0.f, 1.f, 1.f, 0.f, EaseType::linear);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "needs a target"), 3);
  // The message has to name the shortcut that was called, which a single shared text would not do.
  EXPECT_TRUE(HasLog(engine::LogType::Error, "AnimateScaleZ needs a target"));
}

}  // namespace
