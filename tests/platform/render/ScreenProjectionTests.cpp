#include <string>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/ScreenProjection.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

// A camera at the origin looking along +z with 90 degrees of vertical view on a 2:1 screen: at
// depth d the view is 2d high and 4d wide. The overlay is 1920 by 1080.
struct ProjectionCase {
  std::string name;
  Vector3 world;
  Vector2 position;
  bool inFront;
  bool onScreen;
};

class ScreenProjectionTest : public testsupport::EngineTest, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(ScreenProjectionTest, PlacesThePointFromTheOverlayCentre) {
  GameObject* go = GameObject::Create("Eye");
  auto* camera = go->AddComponent<Camera>();
  camera->SetPixelSize(800, 400);
  camera->SetFieldOfView(90.f);

  OverlayPoint p = ProjectToOverlay(*camera, GetParam().world, {1920.f, 1080.f});
  EXPECT_NEAR(p.position.x, GetParam().position.x, 0.01f);
  EXPECT_NEAR(p.position.y, GetParam().position.y, 0.01f);
  EXPECT_EQ(p.inFront, GetParam().inFront);
  EXPECT_EQ(p.onScreen, GetParam().onScreen);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ScreenProjectionTest,
    ::testing::Values(ProjectionCase{"StraightAhead", {0.f, 0.f, 5.f}, {0.f, 0.f}, true, true},
                      ProjectionCase{"TopRightCorner", {20.f, 10.f, 10.f}, {960.f, 540.f}, true, true},
                      ProjectionCase{"HalfwayLeftAndDown", {-10.f, -5.f, 10.f}, {-480.f, -270.f}, true, true},
                      ProjectionCase{"RightOfTheView", {30.f, 0.f, 10.f}, {1440.f, 0.f}, true, false},
                      ProjectionCase{"BelowTheView", {0.f, -20.f, 10.f}, {0.f, -1080.f}, true, false},
                      // Behind the camera the point comes out mirrored through the centre.
                      ProjectionCase{"BehindAndRight", {10.f, 0.f, -10.f}, {-480.f, 0.f}, false, false},
                      ProjectionCase{"StraightBehind", {0.f, 0.f, -3.f}, {0.f, 0.f}, false, false}),
    [](const ::testing::TestParamInfo<ProjectionCase>& info) { return info.param.name; });

using ProjectionTest = testsupport::EngineTest;

TEST_F(ProjectionTest, ProjectionFollowsTheCameraPoseAndTheOverlaySize) {
  GameObject* go = GameObject::Create("Turned");
  go->transform()->SetPosition({10.f, 0.f, 0.f});
  go->transform()->SetEulerAngles({0.f, 90.f, 0.f});  // looks along +x
  auto* camera = go->AddComponent<Camera>();
  camera->SetPixelSize(800, 400);
  camera->SetFieldOfView(90.f);

  // 10 ahead of it and 5 up: a quarter of the overlay's height above the centre.
  OverlayPoint p = ProjectToOverlay(*camera, {20.f, 5.f, 0.f}, {400.f, 200.f});
  EXPECT_TRUE(p.onScreen);
  EXPECT_NEAR(p.position.x, 0.f, 0.01f);
  EXPECT_NEAR(p.position.y, 50.f, 0.01f);
  EXPECT_NEAR(p.viewport.z, 10.f, 1e-4f);
  // The origin is behind a camera that looks away from it.
  EXPECT_FALSE(ProjectToOverlay(*camera, {0.f, 0.f, 0.f}, {400.f, 200.f}).inFront);
}

}  // namespace
}  // namespace engine
