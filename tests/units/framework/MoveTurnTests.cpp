// The arithmetic of the body's turn: the heading of a rotation and the rotation of a heading, each
// against the long way round (turning +z by the rotation; math::Euler).

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Math.h"
#include "units/framework/Move.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

float SlowHeading(const Quaternion& rotation) {
  Vector3 forward = rotation * engine::math::Forward();
  return std::atan2(forward.x, forward.z) * engine::math::Rad2Deg;
}

// Degrees apart on the circle.
float Apart(float a, float b) { return std::abs(std::remainder(a - b, 360.f)); }

struct HeadingCase {
  const char* name;
  Vector3 euler;  // degrees
};

class MoveHeading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(MoveHeading, IsWhereTheRotationTurnsPlusZSeenFromAbove) {
  const Quaternion rotation = engine::math::Euler(GetParam().euler);
  const float heading = UniUnit::Move::HeadingOf(rotation);
  EXPECT_LT(Apart(heading, SlowHeading(rotation)), 1e-3f);
  EXPECT_GE(heading, -180.f);
  EXPECT_LE(heading, 180.f);
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, MoveHeading,
    ::testing::Values(HeadingCase{"North", {0.f, 0.f, 0.f}}, HeadingCase{"East", {0.f, 90.f, 0.f}},
                      HeadingCase{"South", {0.f, 180.f, 0.f}}, HeadingCase{"WestByMinus90", {0.f, -90.f, 0.f}},
                      HeadingCase{"JustShortOfSouth", {0.f, 179.99f, 0.f}}, HeadingCase{"SmallTurn", {0.f, 0.01f, 0.f}},
                      HeadingCase{"PitchedAndTurned", {30.f, 120.f, 0.f}},
                      HeadingCase{"RolledAndTurned", {0.f, -135.f, 45.f}},
                      HeadingCase{"AllThree", {-20.f, 250.f, 70.f}}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return std::string(info.param.name); });

TEST(MoveYawRotation, IsTheEulerRotationAboutTheVerticalAtAnyAngle) {
  for (float degrees : {0.f, 1e-4f, 45.f, 90.f, 179.9f, 180.f, -180.f, 270.f, -359.f, 725.f, -1000.f}) {
    const Quaternion fast = UniUnit::Move::YawRotation(degrees);
    const Quaternion slow = engine::math::Euler(0.f, degrees, 0.f);
    // The same rotation: both of unit length, and q and -q turn alike.
    EXPECT_NEAR(std::abs(glm::dot(fast, slow)), 1.f, 1e-6f) << degrees;
    EXPECT_NEAR(glm::length(fast), 1.f, 1e-6f) << degrees;
    EXPECT_LT(Apart(UniUnit::Move::HeadingOf(fast), degrees), 1e-3f) << degrees;
  }
}

}  // namespace
