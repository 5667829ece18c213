/*
 * Checks how a camera turns world points into screen and viewport points and back, how it casts
 * rays, which camera counts as the main one, and which settings it refuses. The tests build their
 * cameras through one fixture helper with an 800 by 400 pixel target, so expected pixels follow
 * from a 2:1 aspect. Lens settings that a test does not set stay at their defaults, and some
 * expected numbers rely on those. Screen x and y count pixels from the bottom left, while z
 * carries the depth along the view in world units.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

// Compares axis by axis, so a failure shows which component is off. A NaN component fails too,
// because its difference is never within the tolerance.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class CameraTest : public testsupport::EngineTest {
 protected:
  // Field of view and projection are left alone for the tests to choose. The name matters where a
  // test puts it into its failure messages.
  Camera* MakeCamera(const char* name, const Vector3& position, const Vector3& euler) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(position);
    go->transform()->SetEulerAngles(euler);
    auto* camera = go->AddComponent<Camera>();
    camera->SetPixelSize(800, 400);
    return camera;
  }
};

// Each pair is checked in both directions, so a sign or axis error in one conversion cannot hide
// behind the other. For {2, 1, 2} the half view at depth 2 is 4 wide and 2 high, so the point lies
// halfway to the right and top edges: 400 + 200 = 600 and 200 + 100 = 300.
TEST_F(CameraTest, WorldPointsMapToTheScreenAsTheEngineLooks) {
  // 90 degrees of vertical view on a 2:1 screen: at depth d the view is 2d high and 4d wide.
  Camera* perspective = MakeCamera("Eye", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f});
  perspective->SetFieldOfView(90.f);
  Camera* turned = MakeCamera("Turned", {10.f, 0.f, 0.f}, {0.f, 90.f, 0.f});  // looks along +x
  turned->SetFieldOfView(90.f);
  Camera* ortho = MakeCamera("Map", {0.f, 50.f, 0.f}, {90.f, 0.f, 0.f});  // looks down, +z up the screen
  ortho->SetOrthographic(true);
  // The size is half the view's height, so this view reaches 10 up and 20 sideways. That puts x =
  // 20, z = 10 in the top right corner, and from a height of 50 a point at y = 7 has depth 43.
  ortho->SetOrthographicSize(10.f);

  struct Case {
    Camera* camera;
    Vector3 world;
    Vector3 screen;
  };
  const Case cases[] = {
      {perspective, {0.f, 0.f, 5.f}, {400.f, 200.f, 5.f}},    // straight ahead: the centre
      {perspective, {10.f, 5.f, 5.f}, {800.f, 400.f, 5.f}},   // the top right corner
      {perspective, {-10.f, -5.f, 5.f}, {0.f, 0.f, 5.f}},     // the bottom left corner
      {perspective, {2.f, 1.f, 2.f}, {600.f, 300.f, 2.f}},    // up and right (+y up, +x right)
      {perspective, {0.f, 0.f, -5.f}, {400.f, 200.f, -5.f}},  // behind: negative depth
      {turned, {20.f, 0.f, 0.f}, {400.f, 200.f, 10.f}},       // its forward is +x
      {turned, {20.f, 0.f, -20.f}, {800.f, 200.f, 10.f}},     // -z is on its right
      {ortho, {0.f, 0.f, 0.f}, {400.f, 200.f, 50.f}},         // below it, at its height
      {ortho, {20.f, 7.f, 10.f}, {800.f, 400.f, 43.f}},       // size does not shrink with depth
  };
  for (const Case& c : cases) {
    std::string what = c.camera->gameObject()->name() + " at " + std::to_string(c.world.x) + "," +
                       std::to_string(c.world.y) + "," + std::to_string(c.world.z);
    // The first tolerance is in pixels, the second in world units.
    ExpectNear(c.camera->WorldToScreenPoint(c.world), c.screen, 1e-2f, what);
    ExpectNear(c.camera->ScreenToWorldPoint(c.screen), c.world, 1e-3f, what + " (back)");
  }
  // Viewport x and y run from 0 to 1 instead of over pixels, but z is still the depth. In the
  // second check half the view's height at depth 4 is 4, so the top edge gives y = 4.
  ExpectNear(perspective->WorldToViewportPoint({10.f, 5.f, 5.f}), {1.f, 1.f, 5.f}, 1e-5f, "viewport");
  ExpectNear(perspective->ViewportToWorldPoint({0.5f, 1.f, 4.f}), {0.f, 4.f, 4.f}, 1e-5f, "viewport to world");
}

// A depth of 0 would make the perspective divide infinite, or NaN for a coordinate that is also 0.
// The result must stay finite and large, while the reported depth still reads 0.
TEST_F(CameraTest, APointInTheCamerasPlaneMapsFarOffTheScreenNeverToNaN) {
  Camera* camera = MakeCamera("Eye", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f});
  Vector3 screen = camera->WorldToScreenPoint({1.f, 0.f, 0.f});
  EXPECT_TRUE(std::isfinite(screen.x));
  EXPECT_GT(screen.x, 1e5f);
  EXPECT_FLOAT_EQ(screen.z, 0.f);
}

TEST_F(CameraTest, AScreenRayStartsAtTheCameraAndPassesThroughThePoint) {
  Camera* camera = MakeCamera("Eye", {1.f, 2.f, 3.f}, {0.f, 180.f, 0.f});  // looks along -z
  camera->SetFieldOfView(90.f);
  CameraRay centre = camera->ScreenPointToRay({400.f, 200.f, 0.f});
  ExpectNear(centre.origin, {1.f, 2.f, 3.f}, 1e-5f, "origin");
  ExpectNear(centre.direction, {0.f, 0.f, -1.f}, 1e-5f, "direction");

  CameraRay corner = camera->ScreenPointToRay({800.f, 400.f, 0.f});
  Vector3 through = camera->ScreenToWorldPoint({800.f, 400.f, 3.f});
  // GetPoint takes a distance along the ray, not a depth. The corner at depth 3 is 6 sideways and
  // 3 up, so its distance is the root of 54, about 7.35. This works only with a direction of
  // length 1, which is checked next.
  ExpectNear(corner.GetPoint(glm::length(through - corner.origin)), through, 1e-4f, "through the corner");
  EXPECT_NEAR(glm::length(corner.direction), 1.f, 1e-5f);

  camera->SetOrthographic(true);
  camera->SetOrthographicSize(2.f);
  CameraRay parallel = camera->ScreenPointToRay({800.f, 400.f, 0.f});
  ExpectNear(parallel.direction, {0.f, 0.f, -1.f}, 1e-5f, "orthographic rays run along the view");
  // Facing -z, the camera has -x on its right. The half view is 4 wide and 2 high, so the corner
  // moves the origin to x = -3 and y = 4. The 0.3 is the default near distance, taken along -z.
  ExpectNear(parallel.origin, {1.f - 4.f, 2.f + 2.f, 3.f - 0.3f}, 1e-4f, "from the near plane");
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  // This camera stays enabled to the end, so the later null answers also show that there is no
  // fallback to an untagged one.
  Camera* untagged = MakeCamera("Weapon", {}, {});
  EXPECT_EQ(Camera::main(), nullptr) << "an untagged camera never counts";
  Camera* first = MakeCamera("Player", {}, {});
  first->gameObject()->SetTag("MainCamera");
  Camera* second = MakeCamera("Tutorial", {}, {});
  second->gameObject()->SetTag("MainCamera");
  EXPECT_EQ(Camera::main(), first);
  first->SetEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  // Deactivating the object rules its camera out just as disabling the component does.
  second->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  first->SetEnabled(true);
  EXPECT_EQ(Camera::main(), first);
  Destroy(first->gameObject());
  Step();
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_NE(untagged, nullptr);
}

// Both ends of the field of view range are excluded, and NaN needs its own care because it
// compares false with either bound. Each refused call logs one error. 60 and 5 are defaults, while
// the width of 800 comes from the helper.
TEST_F(CameraTest, BadSettingsAreRefusedAndKeepTheirValues) {
  Camera* camera = MakeCamera("Eye", {}, {});
  camera->SetFieldOfView(0.f);
  camera->SetFieldOfView(180.f);
  camera->SetFieldOfView(std::nanf(""));
  camera->SetOrthographicSize(-1.f);
  camera->SetPixelSize(0, 100);
  EXPECT_EQ(logs().ErrorCount(), 5);
  EXPECT_FLOAT_EQ(camera->fieldOfView(), 60.f);
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 5.f);
  EXPECT_EQ(camera->pixelWidth(), 800);
}

}  // namespace
}  // namespace engine
