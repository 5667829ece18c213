/*
 * Checks that a raycast filter on a UI element decides, point by point, whether that element can
 * be hit. Two images cover the whole screen, and the filter sits on the one created later, so the
 * name of the object hit tells whether the ray stopped at the front or passed to the back.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/Image.h"
#include "platform/ui/RaycastFilter.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::Image;

// Lets rays through only on the left half of the 1920 x 1080 screen.
class LeftHalfFilter : public engine::Component, public engine::ICanvasRaycastFilter {
 public:
  bool IsRaycastLocationValid(const Vector2& screenPoint) const override { return screenPoint.x < 960.f; }
};

class RaycastFilterTest : public UiTest {
 protected:
  RaycastFilterTest() {
    engine::Canvas* canvas = MakeCanvas();
    back = Element<Image>("back", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {1920.f, 1080.f});
    front = Element<Image>("front", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {1920.f, 1080.f});
    filter = front->gameObject()->AddComponent<LeftHalfFilter>();
  }
  std::string HitAt(Vector2 point) const {
    engine::GameObject* hit = events->Raycast(point).gameObject.get();
    return hit != nullptr ? hit->name() : "";
  }

  RectTransform* back = nullptr;
  RectTransform* front = nullptr;
  LeftHalfFilter* filter = nullptr;
};

TEST_F(RaycastFilterTest, AFilterRefusingThePointLetsTheRayReachWhatIsBehind) {
  EXPECT_EQ(HitAt({100.f, 300.f}), "front");
  EXPECT_EQ(HitAt({1500.f, 300.f}), "back");
  // One result, not two: a refused element is left out of the list altogether.
  EXPECT_EQ(events->RaycastAll({1500.f, 300.f}).size(), 1u);
}

TEST_F(RaycastFilterTest, ADisabledFilterIsNotAsked) {
  // x 1500 lies past the filter's limit of 960, so a hit on the front shows the filter had no say.
  filter->SetEnabled(false);
  EXPECT_EQ(HitAt({1500.f, 300.f}), "front");
}

}  // namespace
}  // namespace uitest
