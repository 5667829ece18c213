#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/OrderedKeySet.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/tween/Easing.h"
#include "seams/PlayerDataController.h"
#include "tests/support/EngineFixture.h"
#include "tutorial/DemoControls.h"
#include "tutorial/TutorialCamera.h"

namespace {

using Tutorial::TutorialCameraController;
using Tutorial::TutorialCameraPoint;

constexpr float kNear = 1e-3f;

void ExpectNear(const engine::Vector3& actual, const engine::Vector3& expected, float tolerance = kNear) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The angle in degrees between where the camera looks and the direction to `point`.
float AngleTo(engine::Transform* view, const engine::Vector3& point) {
  return engine::math::Angle(view->forward(), point - view->position());
}

// A tutorial scene: two scene cameras (one off), the tutorial camera (off, as authored), its
// look target, and camera points.
class TutorialCameraTest : public testsupport::EngineTest {
 protected:
  TutorialCameraTest() {
    sceneCamera = engine::GameObject::Create("Main")->AddComponent<engine::Camera>();
    spareCamera = engine::GameObject::Create("Spare")->AddComponent<engine::Camera>();
    spareCamera->SetEnabled(false);
    // The controller is made inactive, so that its points are in place when it wakes.
    holder = engine::GameObject::Create("[TutorialCamera]");
    holder->SetActive(false);
    controller = holder->AddComponent<TutorialCameraController>();
    tutorialCamera = engine::GameObject::Create("TutorialCamera")->AddComponent<engine::Camera>();
    tutorialCamera->SetEnabled(false);
    controller->tutorialCamera = tutorialCamera;
    controller->cameraLookTarget = engine::GameObject::Create("LookTarget")->transform();
    AddPoint("Start", {{0.f, 2.f, 0.f}}, {0.f, 2.f, 10.f});
    controller->defaultPointName = "Start";
  }

  TutorialCameraPoint* AddPoint(const std::string& name, const std::vector<engine::Vector3>& path,
                                const engine::Vector3& look) {
    engine::GameObject* go = engine::GameObject::Create(name);
    auto* point = go->AddComponent<TutorialCameraPoint>();
    for (std::size_t i = 0; i < path.size(); ++i) {
      engine::GameObject* stop = engine::GameObject::Create(name + "Path" + std::to_string(i), go->transform());
      stop->transform()->SetPosition(path[i]);
      point->targetPositionPath.emplace_back(stop);
    }
    engine::GameObject* target = engine::GameObject::Create(name + "Look", go->transform());
    target->transform()->SetPosition(look);
    point->targetLook = target;
    controller->points.emplace_back(point);
    return point;
  }

  void Wake() {
    holder->SetActive(true);
    Step();  // Start
  }

  engine::Transform* view() { return tutorialCamera->transform(); }
  engine::Transform* look() { return controller->cameraLookTarget.get(); }

  engine::Camera* sceneCamera = nullptr;
  engine::Camera* spareCamera = nullptr;
  engine::Camera* tutorialCamera = nullptr;
  engine::GameObject* holder = nullptr;
  TutorialCameraController* controller = nullptr;
};

TEST_F(TutorialCameraTest, WakesAtTheDefaultPointFacingItsTargetAndTakesOverFromTheSceneCameras) {
  Wake();
  EXPECT_EQ(TutorialCameraController::instance, controller);
  ExpectNear(view()->position(), {0.f, 2.f, 0.f});
  ExpectNear(look()->position(), {0.f, 2.f, 10.f});
  EXPECT_LT(AngleTo(view(), look()->position()), 0.1f);
  EXPECT_TRUE(tutorialCamera->enabled());
  EXPECT_FALSE(sceneCamera->enabled());
  EXPECT_FALSE(spareCamera->enabled());
}

TEST_F(TutorialCameraTest, APlayerWhoseTutorialIsCompletedKeepsTheSceneCameras) {
  PlayerDataController::Instanse()->TutorialMainState.MutableValue().Add("TutorialCompleted");
  Wake();
  EXPECT_FALSE(tutorialCamera->enabled());
  EXPECT_TRUE(sceneCamera->enabled());
  EXPECT_FALSE(spareCamera->enabled());
}

TEST_F(TutorialCameraTest, EnablingTwiceRecordsTheSceneCamerasOnceAndDisablingRestoresThemAsTheyWere) {
  Wake();
  controller->EnableTutorialCamera();
  EXPECT_EQ(controller->sceneCameras().size(), 2u);
  controller->DisableTutorialCamera();
  EXPECT_FALSE(tutorialCamera->enabled());
  EXPECT_TRUE(sceneCamera->enabled());
  EXPECT_FALSE(spareCamera->enabled());

  // On again after the scene switched its spare camera on: that flag is the one given back.
  spareCamera->SetEnabled(true);
  controller->EnableTutorialCamera();
  EXPECT_FALSE(spareCamera->enabled());
  controller->DisableTutorialCamera();
  EXPECT_TRUE(spareCamera->enabled());
  EXPECT_TRUE(sceneCamera->enabled());
}

TEST_F(TutorialCameraTest, AnUnknownPointLeavesTheCameraAndItsFlightAlone) {
  AddPoint("Gate", {{10.f, 2.f, 0.f}}, {10.f, 2.f, 10.f});
  Wake();
  controller->GoTo("Gate", 2.f, engine::EaseType::linear);
  StepFrames(30);
  engine::Vector3 during = view()->position();
  controller->GoTo("Nowhere", 0.f, engine::EaseType::linear);
  ExpectNear(view()->position(), during);
  StepFrames(120);
  ExpectNear(view()->position(), {10.f, 2.f, 0.f});
}

// A straight flight: the camera reaches the path's last object at the end of the move time; the
// look target reaches its new place at half of it, and the camera keeps turning after it.
struct StraightFlightCase {
  const char* name;
  std::vector<engine::Vector3> path;
};

class TutorialCameraStraightTest : public TutorialCameraTest,
                                   public ::testing::WithParamInterface<StraightFlightCase> {};

TEST_P(TutorialCameraStraightTest, FliesStraightToTheLastObjectWhileTheViewSettlesInTheFirstHalf) {
  const std::vector<engine::Vector3>& path = GetParam().path;
  AddPoint("Gate", path, {20.f, 2.f, 0.f});
  Wake();
  controller->GoTo("Gate", 2.f, engine::EaseType::linear);
  StepFrames(30);  // 0.5 s: a quarter of the way, in a straight line from the start
  ExpectNear(view()->position(),
             engine::Vector3{0.f, 2.f, 0.f} + (path.back() - engine::Vector3{0.f, 2.f, 0.f}) * 0.25f, 0.05f);
  StepFrames(30);  // 1 s: the look target is there, the camera still on its way
  ExpectNear(look()->position(), {20.f, 2.f, 0.f});
  EXPECT_GT(glm::length(view()->position() - path.back()), 1.f);
  StepFrames(60);
  ExpectNear(view()->position(), path.back());
  StepFrames(120);  // the turn closes on the target
  EXPECT_LT(AngleTo(view(), look()->position()), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TutorialCameraStraightTest,
    ::testing::Values(StraightFlightCase{"OneObject", {{10.f, 2.f, 0.f}}},
                      StraightFlightCase{"ThreeObjects", {{0.f, 9.f, 0.f}, {5.f, 9.f, 3.f}, {10.f, 2.f, 0.f}}},
                      StraightFlightCase{
                          "FiveObjects",
                          {{0.f, 9.f, 0.f}, {1.f, 9.f, 0.f}, {2.f, 9.f, 0.f}, {3.f, 9.f, 0.f}, {10.f, 2.f, 0.f}}}),
    [](const ::testing::TestParamInfo<StraightFlightCase>& info) { return std::string(info.param.name); });

TEST_F(TutorialCameraTest, FourObjectsMakeOneCurveWithTheSecondAsTheControlNextToTheEnd) {
  // Start (0,2,0), end (10,2,0); the control next to the start is high (third object), the one
  // next to the end is low (second object): the first half of the flight runs high.
  AddPoint("Arc", {{0.f, 2.f, 0.f}, {10.f, -10.f, 0.f}, {0.f, 14.f, 0.f}, {10.f, 2.f, 0.f}}, {10.f, 2.f, 10.f});
  Wake();
  controller->GoTo("Arc", 2.f, engine::EaseType::linear);
  StepFrames(15);  // early in the flight: above the straight line
  EXPECT_GT(view()->position().y, 2.5f);
  StepFrames(90);
  EXPECT_LT(view()->position().y, 1.5f);  // late: below it, by the low control
  StepFrames(20);
  ExpectNear(view()->position(), {10.f, 2.f, 0.f});
}

TEST_F(TutorialCameraTest, APointWithoutAPathKeepsTheCameraInPlaceButMovesTheView) {
  AddPoint("Look", {}, {-20.f, 2.f, 0.f});
  Wake();
  controller->GoTo("Look", 1.f, engine::EaseType::linear);
  StepFrames(90);
  ExpectNear(view()->position(), {0.f, 2.f, 0.f});
  ExpectNear(look()->position(), {-20.f, 2.f, 0.f});
  EXPECT_LT(AngleTo(view(), look()->position()), 1.f);
}

TEST_F(TutorialCameraTest, TheTurnClosesAboutFiveTimesTheRemainingAnglePerSecond) {
  Wake();
  look()->SetPosition({10.f, 2.f, 0.f});  // a right angle off
  ASSERT_NEAR(AngleTo(view(), look()->position()), 90.f, 0.1f);
  Step(0.1f);  // factor 0.5: half the angle is left
  EXPECT_NEAR(AngleTo(view(), look()->position()), 45.f, 0.5f);
  Step(0.5f);  // factor clamped to 1: facing it
  EXPECT_NEAR(AngleTo(view(), look()->position()), 0.f, 0.1f);
}

TEST_F(TutorialCameraTest, DuringTheTutorialPauseNeitherFlightNorTurnAdvances) {
  AddPoint("Gate", {{10.f, 2.f, 0.f}}, {20.f, 2.f, 0.f});
  Wake();
  controller->GoTo("Gate", 2.f, engine::EaseType::linear);
  StepFrames(30);
  engine::Vector3 position = view()->position();
  engine::Quaternion rotation = view()->rotation();
  engine::Time::SetTimeScale(0.f);
  StepFrames(120);
  ExpectNear(view()->position(), position);
  EXPECT_NEAR(glm::dot(view()->rotation(), rotation), 1.f, 1e-5f);
  engine::Time::SetTimeScale(1.f);
  StepFrames(120);
  ExpectNear(view()->position(), {10.f, 2.f, 0.f});
}

TEST_F(TutorialCameraTest, AnImmediateMoveCancelsTheRunningFlight) {
  AddPoint("Gate", {{10.f, 2.f, 0.f}}, {20.f, 2.f, 0.f});
  Wake();
  controller->GoTo("Gate", 2.f, engine::EaseType::linear);
  StepFrames(30);
  controller->GoTo("Start", 0.f, engine::EaseType::linear);
  StepFrames(120);
  ExpectNear(view()->position(), {0.f, 2.f, 0.f});
  ExpectNear(look()->position(), {0.f, 2.f, 10.f});
}

// The hints over the move and look controls.
class DemoControlsTest : public testsupport::EngineTest {
 protected:
  DemoControlsTest() {
    engine::GameObject* holder = engine::GameObject::Create("[TutorialControls]");
    holder->SetActive(false);
    controls = holder->AddComponent<Tutorial::TutorialControls>();
    controls->moveDemoControls = engine::GameObject::Create("MoveDemo");
    controls->lookDemoControls = engine::GameObject::Create("LookDemo");
    holder->SetActive(true);
  }
  void Press(Tutorial::TutorialControlsOnPointerEvent::DemoControlType type) {
    auto* control = engine::GameObject::Create("Control")->AddComponent<Tutorial::TutorialControlsOnPointerEvent>();
    control->type = type;
    engine::PointerEventData press;
    control->OnPointerDown(press);
  }
  bool MoveShown() const { return controls->moveDemoControls->activeSelf(); }
  bool LookShown() const { return controls->lookDemoControls->activeSelf(); }

  Tutorial::TutorialControls* controls = nullptr;
};

TEST_F(DemoControlsTest, HintsStartHiddenAndEachPressHidesOnlyItsOwnHint) {
  using Type = Tutorial::TutorialControlsOnPointerEvent::DemoControlType;
  EXPECT_EQ(Tutorial::TutorialControls::instance, controls);
  EXPECT_FALSE(MoveShown());
  EXPECT_FALSE(LookShown());
  controls->ShowDemoControls();
  EXPECT_TRUE(MoveShown());
  EXPECT_TRUE(LookShown());
  Press(Type::Move);
  EXPECT_FALSE(MoveShown());
  EXPECT_TRUE(LookShown());
  // The look control pressed while only the move hint is shown leaves that one shown.
  controls->ShowDemoControls();
  controls->DisableLookDemo();
  Press(Type::Look);
  EXPECT_TRUE(MoveShown());
  EXPECT_FALSE(LookShown());
}

TEST_F(DemoControlsTest, APressWithoutDemoControlsInTheSceneDoesNothing) {
  engine::Destroy(controls->gameObject());
  Step();
  EXPECT_EQ(Tutorial::TutorialControls::instance, nullptr);
  Press(Tutorial::TutorialControlsOnPointerEvent::DemoControlType::Move);
}

}  // namespace
