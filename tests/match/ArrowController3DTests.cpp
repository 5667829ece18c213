// The direction arrow: it wakes hidden as the scene's arrow, shows itself with a target and turns
// its root towards the target by rotateSpeed x frame time of the remaining turn (all of it at
// most), and hides again without one.

#include <gtest/gtest.h>

#include "match/ArrowController3D.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;

class ArrowTest : public testsupport::EngineTest {
 protected:
  ArrowTest() { engine::Debug::SetConsoleOutput(false); }
  // An arrow whose root stands at the origin facing +z, made inactive so that its fields are set
  // before it wakes.
  ArrowController3D* MakeArrow() {
    GameObject* go = GameObject::Create("Arrow");
    go->SetActive(false);
    GameObject* root = GameObject::Create("ArrowRoot", go->transform());
    GameObject* visible = GameObject::Create("ArrowMesh", root->transform());
    auto* arrow = go->AddComponent<ArrowController3D>();
    arrow->arrowRoot = root->transform();
    arrow->arrow = visible;
    go->SetActive(true);
    return arrow;
  }
  static float AngleToTarget(ArrowController3D* arrow, const Vector3& target) {
    engine::Transform* root = arrow->arrowRoot.get();
    return engine::math::Angle(root->forward(), target - root->position());
  }
};

TEST_F(ArrowTest, ItWakesAsTheScenesArrowHidden) {
  EXPECT_EQ(ArrowController3D::Instance(), nullptr);
  ArrowController3D* arrow = MakeArrow();
  EXPECT_EQ(ArrowController3D::Instance(), arrow);
  EXPECT_FALSE(arrow->arrow->activeSelf());
  EXPECT_EQ(arrow->Target(), nullptr);
  engine::DestroyImmediate(arrow->gameObject());
  EXPECT_EQ(ArrowController3D::Instance(), nullptr);
}

TEST_F(ArrowTest, ShowAndHideSetTheTargetAndTheVisibleArrow) {
  ArrowController3D* arrow = MakeArrow();
  GameObject* area = GameObject::Create("Area");
  arrow->Show(area);
  EXPECT_TRUE(arrow->arrow->activeSelf());
  EXPECT_EQ(arrow->Target(), area->transform());
  arrow->Hide();
  EXPECT_FALSE(arrow->arrow->activeSelf());
  EXPECT_EQ(arrow->Target(), nullptr);
  arrow->Show(area);
  arrow->Show(nullptr);
  EXPECT_FALSE(arrow->arrow->activeSelf()) << "no target, nothing to point at";
}

TEST_F(ArrowTest, TheRootTurnsItsShareOfTheRemainingTurnEachFrame) {
  struct Case {
    float rotateSpeed;
    float frame;             // seconds
    float angleAfterFrames;  // degrees left of the first 90 after `frames` frames
    int frames;
  } cases[] = {
      {3.f, 0.1f, 63.f, 1},    // 30 % of the turn
      {3.f, 0.1f, 30.87f, 3},  // 90 x 0.7^3
      {1.f, 0.05f, 85.5f, 1},  // 5 %
      {3.f, 0.5f, 0.f, 1},     // 150 % is held at all of it
      {0.f, 0.1f, 90.f, 5},    // a speed of 0 never turns
  };
  const Vector3 target(10.f, 0.f, 0.f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotateSpeed << " per second, frames of " << c.frame << " s, " << c.frames);
    ArrowController3D* arrow = MakeArrow();
    arrow->rotateSpeed = c.rotateSpeed;
    GameObject* area = GameObject::Create("Area");
    area->transform()->SetPosition(target);
    arrow->Show(area);
    ASSERT_NEAR(AngleToTarget(arrow, target), 90.f, 1e-3f);
    StepFrames(c.frames, c.frame);
    EXPECT_NEAR(AngleToTarget(arrow, target), c.angleAfterFrames, 0.05f);
    EXPECT_NEAR(arrow->arrowRoot->forward().y, 0.f, 1e-5f) << "it stays level for a level target";
    engine::DestroyImmediate(arrow->gameObject());
    engine::DestroyImmediate(area);
  }
}

TEST_F(ArrowTest, WithoutATargetOrWithAGoneOneTheRootStaysPut) {
  ArrowController3D* arrow = MakeArrow();
  StepFrames(5, 0.1f);
  EXPECT_EQ(arrow->arrowRoot->rotation(), engine::math::Identity());
  GameObject* area = GameObject::Create("Area");
  area->transform()->SetPosition(Vector3(0.f, 0.f, -10.f));
  arrow->Show(area);
  engine::DestroyImmediate(area);
  StepFrames(5, 0.1f);
  EXPECT_EQ(arrow->arrowRoot->rotation(), engine::math::Identity());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
