/*
 * Checks how animation controllers play their containers on a stepped clock. The fixture puts
 * three moves of the anchored x into two containers and hands them to a controller of the chosen
 * kind; a test then starts it, advances the clock to an absolute time and reads the positions.
 * Start times add up, the container's first and then its member's. Further tests cover reset, play
 * on enabling, the loss of the runner, null entries and cloning.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/UIAnimationContainer.h"

namespace {

using engine::GameObject;

// Outside the 0 to 100 range of the moves, so a move that never started can be told from one
// standing at its start.
constexpr float kUntouched = -1.f;
// A wait is checked once a frame, and a member waits twice (its container's wait, then its own),
// so it may start up to two frames late.
constexpr float kSlack = 2.f * 100.f * uikit::kFrame + 0.5f;

// Three moves of the anchored x from 0 to 100 over 1 s: A and B in one container at once, C in a
// second container that starts 1 s after the first, C itself 0.5 s into it.
class ControllerTest : public uikit::KitTest {
 protected:
  UIAnimationMoveX* Move(const std::string& name) {
    GameObject* go = GameObject::Create(name);
    auto* move = go->AddComponent<UIAnimationMoveX>();
    move->rectTransform = engine::RectTransform::Ensure(*go);
    move->rectTransform->SetAnchoredPosition({kUntouched, 0.f});
    move->from = 0.f;
    move->to = 100.f;
    move->animationTime = 1.f;
    return move;
  }
  static float X(UIAnimationMoveX* move) { return move->rectTransform->anchoredPosition().x; }

  // C starts 1 + 0.5 = 1.5 s after the controller and ends at 2.5 s. A host whose controller plays
  // on enabling must be inactive here, as the containers are assigned only after the component is
  // added.
  template <class Controller>
  Controller* Build(GameObject* host) {
    a = Move("A");
    b = Move("B");
    c = Move("C");
    first = GameObject::Create("First")->AddComponent<UIAnimationContainer>();
    first->animationList = {{a, 0.f}, {b, 0.f}};
    second = GameObject::Create("Second")->AddComponent<UIAnimationContainer>();
    second->animationList = {{c, 0.5f}};
    auto* controller = host->AddComponent<Controller>();
    controller->animationContainers = {{first, 0.f}, {second, 1.f}};
    return controller;
  }

  UIAnimationMoveX* a = nullptr;
  UIAnimationMoveX* b = nullptr;
  UIAnimationMoveX* c = nullptr;
  UIAnimationContainer* first = nullptr;
  UIAnimationContainer* second = nullptr;
};

struct TimelineCase {
  std::string name;
  float at;
  float a;
  float b;
  float c;
};

class TimelineTest : public ControllerTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(TimelineTest, ContainersRunInSequenceAndTheirItemsInParallel) {
  auto* controller = Build<ObjectAnimationController>(GameObject::Create("Controller"));
  controller->Animate();
  AdvanceTo(GetParam().at);
  EXPECT_NEAR(X(a), GetParam().a, kSlack);
  EXPECT_NEAR(X(b), GetParam().b, kSlack);
  EXPECT_NEAR(X(c), GetParam().c, kSlack);
  EXPECT_FLOAT_EQ(X(a), X(b)) << "items of one container start together";
}

// At 1.4 s A and B have been done since 1 s and C still waits for 1.5 s. At 2 s C is 0.5 s into
// its run and stands at 50, and 2.7 s leaves room after its end at 2.5 s.
INSTANTIATE_TEST_SUITE_P(Timeline, TimelineTest,
                         ::testing::Values(TimelineCase{"FirstContainerHalfway", 0.5f, 50.f, 50.f, kUntouched},
                                           TimelineCase{"FirstDoneSecondWaiting", 1.4f, 100.f, 100.f, kUntouched},
                                           TimelineCase{"SecondHalfway", 2.f, 100.f, 100.f, 50.f},
                                           TimelineCase{"AllDone", 2.7f, 100.f, 100.f, 100.f}),
                         [](const ::testing::TestParamInfo<TimelineCase>& info) { return info.param.name; });

TEST_F(ControllerTest, AControllerHeldThroughTheLayersSeamPlaysItsContainers) {
  // The lobby and other layers below hold the seam's controller and only call Animate.
  AbstractAnimationController* held = Build<ObjectAnimationController>(GameObject::Create("Controller"));
  held->Animate();
  AdvanceTo(2.7f);
  EXPECT_NEAR(X(a), 100.f, kSlack);
  EXPECT_NEAR(X(c), 100.f, kSlack);
}

TEST_F(ControllerTest, AMemberStartsAfterTheElementsAndTheItemsStartTimes) {
  auto* move = Move("Late");
  auto* container = GameObject::Create("Container")->AddComponent<UIAnimationContainer>();
  container->animationList = {{move, 0.25f}};
  auto* controller = GameObject::Create("Controller")->AddComponent<ObjectAnimationController>();
  controller->animationContainers = {{container, 0.5f}};
  controller->Animate();
  // The move is due at 0.5 + 0.25 = 0.75 s: it is untouched at 0.7 s, and at 0.85 s it has run for
  // 0.1 s and stands near 10.
  AdvanceTo(0.7f);
  EXPECT_FLOAT_EQ(X(move), kUntouched);
  EXPECT_FALSE(move->animationPlayed());
  AdvanceTo(0.85f);
  EXPECT_TRUE(move->animationPlayed());
  EXPECT_NEAR(X(move), 10.f, kSlack);
  EXPECT_EQ(move->runner(), controller);
}

TEST_F(ControllerTest, ResetMidwayStopsTheRunningAndTheWaitingAnimations) {
  auto* controller = Build<ObjectAnimationController>(GameObject::Create("Controller"));
  controller->Animate();
  AdvanceTo(0.5f);
  controller->Reset();
  float frozen = X(a);
  EXPECT_GT(frozen, 0.f);
  EXPECT_LT(frozen, 100.f);
  EXPECT_FALSE(a->animationPlayed());
  AdvanceTo(3.f);
  EXPECT_FLOAT_EQ(X(a), frozen);
  EXPECT_FLOAT_EQ(X(b), frozen);
  EXPECT_FLOAT_EQ(X(c), kUntouched) << "the second container never started";
  EXPECT_FALSE(c->animationPlayed());

  // A reset controller plays again from the start.
  controller->Animate();
  // The clock stood at 3 s when Animate was called, so this is 0.5 s into a run that begins again
  // at 0, not at the frozen value.
  AdvanceTo(3.5f);
  EXPECT_NEAR(X(a), 50.f, kSlack);
}

TEST_F(ControllerTest, WindowControllerPlaysWhenEnabledAndResetsWhenDisabled) {
  GameObject* window = GameObject::Create("Window");
  window->SetActive(false);
  Build<WindowAnimationController>(window);
  AdvanceTo(1.f);
  EXPECT_FLOAT_EQ(X(a), kUntouched);

  window->SetActive(true);
  AdvanceTo(1.5f);
  EXPECT_NEAR(X(a), 50.f, kSlack);
  window->SetActive(false);
  EXPECT_FALSE(a->animationPlayed());
  float frozen = X(a);
  // The window was enabled at 1 s, so C was due at 2.5 s. The clock is now well past that, and C
  // is untouched because its wait ended with the window.
  AdvanceTo(4.f);
  EXPECT_FLOAT_EQ(X(a), frozen);
  EXPECT_FLOAT_EQ(X(c), kUntouched);

  window->SetActive(true);
  // Enabled again at 4 s, C ends at 6.5 s; the spare 0.2 s lets a late start finish, so the exact
  // end value can be asked for.
  AdvanceTo(6.7f);
  EXPECT_FLOAT_EQ(X(c), 100.f);
}

TEST_F(ControllerTest, WaitsEndWithTheirRunner) {
  GameObject* host = GameObject::Create("Controller");
  auto* controller = Build<ObjectAnimationController>(host);
  controller->Animate();
  AdvanceTo(0.5f);
  // C is still waiting at this point and its wait ends with the host; A is already tweening on its
  // own object and runs to the end.
  host->SetActive(false);
  AdvanceTo(3.f);
  EXPECT_FLOAT_EQ(X(c), kUntouched);
  EXPECT_FLOAT_EQ(X(a), 100.f) << "a started tween belongs to its object, not to the runner";
}

TEST_F(ControllerTest, AMissingItemIsLoggedWithTheRunnersNameAndTheOthersPlay) {
  auto* move = Move("Present");
  auto* container = GameObject::Create("Container")->AddComponent<UIAnimationContainer>();
  container->animationList = {{nullptr, 0.f}, {move, 0.f}};
  auto* controller = GameObject::Create("ShopPanel")->AddComponent<ObjectAnimationController>();
  controller->animationContainers = {{nullptr, 0.f}, {container, 0.f}};
  controller->Animate();
  AdvanceTo(1.5f);
  // One null member and one null container are in the lists, yet this text is expected once.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "ShopPanel item is null"), 1);
  EXPECT_FLOAT_EQ(X(move), 100.f);
  // Resetting with the null entries still in the lists must not log an error.
  controller->Reset();
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ControllerTest, AClonedControllerAnimatesTheClonesAnimations) {
  GameObject* templ = GameObject::CreateTemplate("Panel");
  auto* move = templ->AddComponent<UIAnimationMoveX>();
  move->rectTransform = engine::RectTransform::Ensure(*templ);
  move->from = 0.f;
  move->to = 100.f;
  move->animationTime = 1.f;
  auto* container = templ->AddComponent<UIAnimationContainer>();
  container->animationList = {{move, 0.f}};
  // On the template this does not play; the clone's controller plays by itself, with no call to
  // Animate.
  templ->AddComponent<WindowAnimationController>()->animationContainers = {{container, 0.f}};

  GameObject* clone = engine::Instantiate(templ);
  AdvanceTo(2.f);
  auto* cloneMove = clone->GetComponent<UIAnimationMoveX>();
  // The clone's move must point at the clone's own rectangle; a reference left on the template
  // would move the template instead.
  EXPECT_EQ(cloneMove->rectTransform.get(), clone->GetComponent<engine::RectTransform>());
  EXPECT_TRUE(cloneMove->animationPlayed());
  EXPECT_FLOAT_EQ(cloneMove->rectTransform->anchoredPosition().x, 100.f);
  EXPECT_FALSE(move->animationPlayed());
}

}  // namespace
