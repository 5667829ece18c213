/*
 * Checks the point list of a line and of a trail. A line has its point count set first and its
 * points then written by index, while a trail grows by one with each added point. Requests outside
 * the list are logged as errors and change nothing.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/render/LineRenderer.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

class LineRendererTest : public testsupport::EngineTest {};

TEST_F(LineRendererTest, PointsOutsideTheLineAreRefusedAndTheRestKept) {
  auto* line = GameObject::Create("Tracer")->AddComponent<LineRenderer>();
  // The count must come first, since SetPosition only writes to points that exist.
  line->SetPositionCount(2);
  line->SetPosition(0, {1.f, 2.f, 3.f});
  line->SetPosition(1, {4.f, 5.f, 6.f});
  line->SetPosition(2, {9.f, 9.f, 9.f});
  line->SetPosition(-1, {9.f, 9.f, 9.f});
  line->SetPositionCount(-3);
  // A read outside the line answers with the origin and logs the fourth error, after the two
  // refused writes and the negative count.
  EXPECT_EQ(line->GetPosition(5), (Vector3{0.f}));
  EXPECT_EQ(logs().ErrorCount(), 4);
  EXPECT_TRUE(HasLog(LogType::Error, "Tracer: setting of position 2 refused, it has 2"));
  ASSERT_EQ(line->positionCount(), 2);
  EXPECT_EQ(line->GetPosition(1), (Vector3{4.f, 5.f, 6.f}));

  // Growing adds points at the origin; shrinking drops the last ones.
  line->SetPositionCount(3);
  EXPECT_EQ(line->GetPosition(2), (Vector3{0.f}));
  line->SetPositionCount(1);
  EXPECT_EQ(line->positions(), (std::vector<Vector3>{{1.f, 2.f, 3.f}}));
}

TEST_F(LineRendererTest, ATrailKeepsThePointsAddedUntilCleared) {
  auto* trail = GameObject::Create("Trail")->AddComponent<TrailRenderer>();
  trail->AddPosition({0.f, 0.f, 0.f});
  trail->AddPosition({0.f, 0.f, 1.f});
  trail->SetStartWidth(0.2f);
  trail->SetEndColor({1.f, 1.f, 1.f, 0.f});
  EXPECT_EQ(trail->positionCount(), 2);
  EXPECT_FLOAT_EQ(trail->startWidth(), 0.2f);
  // Still the default: setting the start width does not touch the end width.
  EXPECT_FLOAT_EQ(trail->endWidth(), 1.f);
  EXPECT_EQ(trail->endColor().a, 0.f);
  trail->Clear();
  EXPECT_EQ(trail->positionCount(), 0);
}

}  // namespace
}  // namespace engine
