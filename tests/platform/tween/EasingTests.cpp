/*
 * Compares the easing functions with a table of precomputed values and pins down how easing names
 * are parsed. The table is keyed by name, so each row goes through parsing, the conversion back to
 * a name, and the curve itself. Two ways of parsing are covered: one returns an empty optional for
 * an unknown name, the other logs a warning and falls back to linear. Progress outside 0 to 1 is
 * tested separately from the table.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/tween/Easing.h"
#include "tests/support/EngineFixture.h"

using engine::EaseType;

namespace {

// One row of the table. The name must be spelled exactly as the parser expects it, because the
// test finds the easing type through it.
struct Curve {
  const char* name;
  // Index i belongs to `ts[i]` in the test, so the two arrays must keep the same order. For
  // example, easeInQuad at 0.75 is 0.75 * 0.75 = 0.5625, the fourth value.
  float values[5];  // at t = 0, 0.25, 0.5, 0.75, 1
};

// Worked out from the standard formulas, apart from the code under test.
const Curve kCurves[] = {
    {"notUsed", {0.000000, 0.250000, 0.500000, 0.750000, 1.000000}},
    {"linear", {0.000000, 0.250000, 0.500000, 0.750000, 1.000000}},
    {"easeOutQuad", {0.000000, 0.437500, 0.750000, 0.937500, 1.000000}},
    {"easeInQuad", {0.000000, 0.062500, 0.250000, 0.562500, 1.000000}},
    {"easeInOutQuad", {0.000000, 0.125000, 0.500000, 0.875000, 1.000000}},
    {"easeInCubic", {0.000000, 0.015625, 0.125000, 0.421875, 1.000000}},
    {"easeOutCubic", {0.000000, 0.578125, 0.875000, 0.984375, 1.000000}},
    {"easeInOutCubic", {0.000000, 0.062500, 0.500000, 0.937500, 1.000000}},
    {"easeInQuart", {0.000000, 0.003906, 0.062500, 0.316406, 1.000000}},
    {"easeOutQuart", {0.000000, 0.683594, 0.937500, 0.996094, 1.000000}},
    {"easeInOutQuart", {0.000000, 0.031250, 0.500000, 0.968750, 1.000000}},
    {"easeInQuint", {0.000000, 0.000977, 0.031250, 0.237305, 1.000000}},
    {"easeOutQuint", {0.000000, 0.762695, 0.968750, 0.999023, 1.000000}},
    {"easeInOutQuint", {0.000000, 0.015625, 0.500000, 0.984375, 1.000000}},
    {"easeInSine", {0.000000, 0.076120, 0.292893, 0.617317, 1.000000}},
    {"easeOutSine", {0.000000, 0.382683, 0.707107, 0.923880, 1.000000}},
    {"easeInOutSine", {0.000000, 0.146447, 0.500000, 0.853553, 1.000000}},
    {"easeInExpo", {0.000000, 0.005524, 0.031250, 0.176777, 1.000000}},
    {"easeOutExpo", {0.000000, 0.823223, 0.968750, 0.994476, 1.000000}},
    {"easeInOutExpo", {0.000000, 0.015625, 0.500000, 0.984375, 1.000000}},
    {"easeInCirc", {0.000000, 0.031754, 0.133975, 0.338562, 1.000000}},
    {"easeOutCirc", {0.000000, 0.661438, 0.866025, 0.968246, 1.000000}},
    {"easeInOutCirc", {0.000000, 0.066987, 0.500000, 0.933013, 1.000000}},
    {"easeInBounce", {0.000000, 0.027344, 0.234375, 0.527344, 1.000000}},
    {"easeOutBounce", {0.000000, 0.472656, 0.765625, 0.972656, 1.000000}},
    {"easeInOutBounce", {0.000000, 0.117188, 0.500000, 0.882812, 1.000000}},
    {"easeInBack", {0.000000, -0.064137, -0.087698, 0.182590, 1.000000}},
    {"easeOutBack", {0.000000, 0.817410, 1.087697, 1.064137, 1.000000}},
    {"easeInOutBack", {0.000000, -0.099682, 0.500000, 1.099682, 1.000000}},
    {"easeInElastic", {0.000000, -0.005524, -0.015625, 0.088388, 1.000000}},
    {"easeOutElastic", {0.000000, 0.911612, 1.015625, 1.005524, 1.000000}},
    {"easeInOutElastic", {0.000000, 0.011969, 0.500000, 0.988031, 1.000000}},
    {"easeSpring", {0.000000, 0.663337, 1.051016, 0.986345, 1.000000}},
    {"easeShake", {0.000000, 1.000000, 0.000000, -1.000000, 0.000000}},
    {"punch", {0.000000, -0.153093, -0.027063, 0.000000, 0.000000}},
    {"once", {0.000000, 0.250000, 0.500000, 0.750000, 1.000000}},
    {"clamp", {0.000000, 0.250000, 0.500000, 0.750000, 1.000000}},
    {"pingPong", {0.000000, 0.250000, 0.500000, 0.750000, 1.000000}},
    {"animationCurve", {0.000000, 0.250000, 0.500000, 0.750000, 1.000000}},
};

// Curves may leave the range 0 to 1 on the way, as easeInBack does with -0.087698 at the middle,
// and need not end at 1: easeShake and punch come back to 0.
TEST(Easing, EveryNamedCurveMatchesItsFormula) {
  const float ts[] = {0.f, 0.25f, 0.5f, 0.75f, 1.f};
  // Ties the table to the engine's list of names, so an easing added there without a row here
  // fails the test.
  ASSERT_EQ(std::size(kCurves), engine::EaseTypeNames().size());
  for (const Curve& curve : kCurves) {
    auto type = engine::TryParseEaseType(curve.name);
    ASSERT_TRUE(type.has_value()) << curve.name;
    // Converting back must give the same spelling, which catches a name that parses to another
    // curve's type.
    EXPECT_EQ(engine::EaseTypeName(*type), curve.name);
    for (int i = 0; i < 5; ++i) {
      // The table is rounded to six decimals, an error of at most 0.0000005, so the tolerance of
      // 0.00001 leaves room for float arithmetic as well.
      EXPECT_NEAR(engine::Ease(*type, ts[i]), curve.values[i], 1e-5f) << curve.name << " at " << ts[i];
    }
  }
}

// easeOutBack rises above 1 inside the range, with 1.087697 at the middle, so these exact results
// show that the progress is limited and not the curve's value.
TEST(Easing, ProgressOutsideTheRangeIsHeldToIt) {
  EXPECT_EQ(engine::Ease(EaseType::easeOutBack, -1.f), 0.f);
  EXPECT_EQ(engine::Ease(EaseType::easeOutBack, 2.f), 1.f);
  // NaN compares false with every number, so a limit built on plain comparisons can let it
  // through; here it has to count as progress 0.
  EXPECT_EQ(engine::Ease(EaseType::easeInQuad, std::nanf("")), 0.f);
}

// A different capital, a leading space and an empty name each give no value: nothing is trimmed or
// folded before matching.
TEST(Easing, NamesAreMatchedExactly) {
  EXPECT_EQ(engine::TryParseEaseType("easeOutBack"), EaseType::easeOutBack);
  EXPECT_FALSE(engine::TryParseEaseType("EaseOutBack").has_value());
  EXPECT_FALSE(engine::TryParseEaseType(" linear").has_value());
  EXPECT_FALSE(engine::TryParseEaseType("").has_value());
}

TEST(Easing, AnUnknownNameIsLoggedAndEasesLinearly) {
  // Created before the parsing call, so that it is in place to capture the warning.
  testsupport::LogCapture logs;
  EXPECT_EQ(engine::ParseEaseType("easeOutBakc"), EaseType::linear);
  EXPECT_TRUE(logs.Has(engine::LogType::Warning, "Unknown easing \"easeOutBakc\""));
  // Emptied so that the last check sees only what parsing a known name logs, which must be
  // nothing.
  logs.Clear();
  EXPECT_EQ(engine::ParseEaseType("easeInOutSine"), EaseType::easeInOutSine);
  EXPECT_TRUE(logs.messages().empty());
}

}  // namespace
