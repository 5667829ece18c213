/*
 * Simulated fingers drive the on-screen touch controls, and the tests check what each control
 * reports frame by frame. Pointer calls go to the event system, which hands them to the control
 * whose image lies under the finger; a step then advances one frame, and the control's getters are
 * read after it. Movement made between two steps is summed into the next frame's view and is gone
 * from the one after, so each test moves fingers first, steps, and then checks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/input/TouchButton.h"
#include "platform/input/TouchLookPad.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::TouchButton;
using engine::TouchLookPad;
using engine::Vector2;

class TouchKitTest : public testsupport::EngineTest {
 protected:
  TouchKitTest() {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    events = GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  }

  // A control with an image to catch rays, covering the rect from `at` with `size`.
  template <class Control>
  Control* Make(const char* name, Vector2 at, Vector2 size) {
    // Anchors and pivot all sit at the zero corner, so `at` is the control's own corner in screen
    // pixels and a test can aim by plain arithmetic: a button at (1700, 100) with size 150 by 150
    // spans x from 1700 to 1850.
    GameObject* go = GameObject::Create(name, canvas->transform());
    auto* rect = go->AddComponent<RectTransform>();
    rect->SetAnchors({0.f, 0.f}, {0.f, 0.f});
    rect->SetPivot({0.f, 0.f});
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(at);
    go->AddComponent<engine::Image>();
    return go->AddComponent<Control>();
  }

  engine::EventSystem* events = nullptr;
  engine::Canvas* canvas = nullptr;
};

TEST_F(TouchKitTest, LookPadGivesTheDragOfEachFrameAndZeroWhenNotTouched) {
  auto* pad = Make<TouchLookPad>("look", {960.f, 0.f}, {960.f, 1080.f});
  pad->SetSensitivity(0.5f);
  events->PointerDown({1200.f, 500.f});
  Step();
  EXPECT_TRUE(pad->isPressed());
  EXPECT_EQ(pad->lookInput(), Vector2(0.f));

  // Under the event system's drag threshold first: the movement still counts once the drag begins.
  events->Drag({1204.f, 500.f});
  events->Drag({1230.f, 510.f});
  Step();
  // From the press at (1200, 500) the finger has moved (30, 10), which sensitivity 0.5 halves to
  // (15, 5). Counting only from the second drag, at 1204, would give 13 for x.
  EXPECT_EQ(pad->lookInput(), Vector2(15.f, 5.f));
  Step();
  EXPECT_EQ(pad->lookInput(), Vector2(0.f)) << "a finger that rests turns nothing";

  events->Drag({1210.f, 530.f});
  events->PointerUp();
  Step();
  EXPECT_FALSE(pad->isPressed());
  // From (1230, 510) to (1210, 530) is (-20, 20), halved to (-10, 10), although the pad already
  // reads as unpressed in this same frame.
  EXPECT_EQ(pad->lookInput(), Vector2(-10.f, 10.f)) << "the movement before the release still counts";
  Step();
  EXPECT_EQ(pad->lookInput(), Vector2(0.f));

  // A press outside the pad never reaches it.
  events->PointerDown({100.f, 500.f});
  events->Drag({300.f, 500.f});
  Step();
  EXPECT_FALSE(pad->isPressed());
  EXPECT_EQ(pad->lookInput(), Vector2(0.f));
}

TEST_F(TouchKitTest, ButtonReportsPressAndReleaseForOneFrameTogglesAndDrags) {
  auto* fire = Make<TouchButton>("fire", {1700.f, 100.f}, {150.f, 150.f});
  auto* look = Make<TouchLookPad>("look", {960.f, 400.f}, {960.f, 680.f});
  struct Frame {
    bool held, pressed, released, toggle;
    Vector2 drag;
  };
  std::vector<Frame> seen;
  // Steps first and copies the button's whole state afterwards, so seen[i] is the view after step
  // i, counted from zero.
  auto record = [&] {
    Step();
    seen.push_back(
        {fire->isPressed(), fire->pressedThisFrame(), fire->releasedThisFrame(), fire->toggle(), fire->dragDelta()});
  };

  // The last argument tells the fingers apart. The rects of the two controls don't overlap, so
  // each finger belongs to one control.
  events->PointerDown({1750.f, 150.f}, 1);
  record();
  events->PointerDown({1300.f, 700.f}, 2);  // a second finger on the look pad
  events->Drag({1760.f, 140.f}, 1);
  events->Drag({1340.f, 700.f}, 2);
  record();
  events->PointerUp(1);
  record();
  record();
  events->Click({1750.f, 150.f}, 3);  // a tap between two frames
  record();

  ASSERT_EQ(seen.size(), 5u);
  auto expect = [&](int i, Frame f) {
    EXPECT_EQ(seen[i].held, f.held) << "frame " << i;
    EXPECT_EQ(seen[i].pressed, f.pressed) << "frame " << i;
    EXPECT_EQ(seen[i].released, f.released) << "frame " << i;
    EXPECT_EQ(seen[i].toggle, f.toggle) << "frame " << i;
    EXPECT_EQ(seen[i].drag, f.drag) << "frame " << i;
  };
  // The toggle flips at the press, not at the release: it turns true in frame 0, stays so through
  // the release in frame 2, and turns false with the tap's press in frame 4.
  expect(0, {true, true, false, true, {0.f, 0.f}});
  expect(1, {true, false, false, true, {10.f, -10.f}});
  expect(2, {false, false, true, true, {0.f, 0.f}});
  expect(3, {false, false, false, true, {0.f, 0.f}});
  // Press and release both fell between two steps, so both show in one frame while `held` is
  // false. Code that polled only the held state would miss the tap.
  expect(4, {false, true, true, false, {0.f, 0.f}});
  EXPECT_TRUE(look->isPressed()) << "the other finger still holds the pad";
  EXPECT_EQ(look->lookInput(), Vector2(0.f));

  fire->SetToggle(true);
  EXPECT_TRUE(fire->toggle());
}

TEST_F(TouchKitTest, AControlSwitchedOffWhileHeldIsLeftUnpressed) {
  auto* jump = Make<TouchButton>("jump", {0.f, 0.f}, {100.f, 100.f});
  events->PointerDown({50.f, 50.f});
  Step();
  ASSERT_TRUE(jump->isPressed());
  // No step runs between off and on, so no frame sees the control disabled: the switching itself
  // has to drop the press.
  jump->SetEnabled(false);
  jump->SetEnabled(true);
  Step();
  EXPECT_FALSE(jump->isPressed());
  events->PointerUp();
  Step();
  EXPECT_FALSE(jump->releasedThisFrame()) << "the finger it let go of no longer counts";
  events->PointerDown({50.f, 50.f});
  Step();
  EXPECT_TRUE(jump->pressedThisFrame());
}

// A control built on the kit, as the game's joystick is: its hooks see each frame's view.
class CountingStick : public engine::TouchControl {
 public:
  int views = 0;
  int presses = 0;
  Vector2 travelled{0.f};
  void OnPointerDown(engine::PointerEventData& eventData) override {
    TouchControl::OnPointerDown(eventData);
    ++presses;
  }

 protected:
  // Adds up the movement of each frame, so a drag reported in two frames would count twice and
  // spoil the total.
  void OnFrameView() override {
    ++views;
    travelled += dragDelta();
  }
};

TEST_F(TouchKitTest, ADerivedControlKeepsTheBaseStateAndSeesEveryFrame) {
  auto* stick = Make<CountingStick>("stick", {0.f, 0.f}, {300.f, 300.f});
  events->PointerDown({100.f, 100.f});
  events->Drag({130.f, 100.f});
  // The first of these three frames carries the 30 pixels and the other two carry zero; the fourth
  // view adds 40 in y.
  StepFrames(3);
  events->Drag({130.f, 140.f});
  Step();
  EXPECT_EQ(stick->presses, 1);
  EXPECT_EQ(stick->views, 4) << "one view a frame, read or not";
  EXPECT_EQ(stick->travelled, Vector2(30.f, 40.f));
  EXPECT_TRUE(stick->isPressed());
}

}  // namespace
