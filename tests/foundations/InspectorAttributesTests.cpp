/*
 * Checks that the attribute turns a colour type into its fixed colour, with opaque black for
 * numbers outside the known ones, and keeps the variable name it was given.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/InspectorAttributes.h"

namespace {

// Puts all four channels into one string, so a single comparison covers them and a failure prints
// them; alpha matters, since black and clear differ in nothing else.
std::string Text(const engine::Color& c) { return testing::PrintToString(std::vector<float>{c.r, c.g, c.b, c.a}); }

TEST(InspectorAttributesTest, ColouredFieldHoldsTheStandardColourOfItsTypeAndBlackForAnyOther) {
  struct Case {
    // A plain number rather than the enum, so that the table can also hold values such as -1 and
    // 12, which are cast when the attribute is built.
    int type;
    engine::Color color;
  };
  const Case cases[] = {
      {0, {0.f, 0.f, 0.f, 1.f}},                     // black
      {1, {0.f, 0.f, 1.f, 1.f}},                     // blue
      {2, {0.f, 0.f, 0.f, 0.f}},                     // clear: transparent black
      {3, {0.f, 1.f, 1.f, 1.f}},                     // cyan
      {4, {0.f, 1.f, 0.f, 1.f}},                     // green
      {5, {0.5f, 0.5f, 0.5f, 1.f}},                  // grey
      {6, {1.f, 0.f, 1.f, 1.f}},                     // magenta
      {7, {1.f, 0.f, 0.f, 1.f}},                     // red
      {8, {1.f, 1.f, 1.f, 1.f}},                     // white
      {9, {1.f, 0.921568632f, 0.0156862754f, 1.f}},  // yellow
      {10, {0.f, 0.f, 0.f, 1.f}},
      {12, {0.f, 0.f, 0.f, 1.f}},
      {-1, {0.f, 0.f, 0.f, 1.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ColoredFieldAttribute attribute("Health", static_cast<ColorType>(c.type));
    EXPECT_EQ(Text(attribute.color), Text(c.color));
    EXPECT_EQ(attribute.varname, "Health");
  }
}

}  // namespace
