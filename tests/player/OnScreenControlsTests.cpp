// The move joystick and the on-screen button, driven by synthetic pointers through the UI event
// system and by the scripted input on the manual clock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "player/DesktopGUIActivator.h"
#include "player/GUIButton.h"
#include "player/GUIJoystick.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Input;
using engine::InputAxis;
using engine::RectTransform;
using engine::Vector2;

// Rest place of ring and knob, in screen pixels (the HUD root sits at the screen's origin).
const Vector2 kRest{200.f, 200.f};

// Builds a screen of 1920 by 1080 with an event system, a canvas and an inactive HUD. A test first
// makes its controls, then calls Show() to start them, then sends pointers or scripted input.
// Pointer events act between frames, so what a control updates per frame is read after a Step().
class OnScreenControlsTest : public testsupport::EngineTest {
 protected:
  OnScreenControlsTest() {
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    events = GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    // With no threshold even the smallest movement counts as a drag; otherwise short drags could
    // be swallowed and the expected deflections would not come out.
    events->SetPixelDragThreshold(0);
    canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    // Built inactive and switched on once set up, as the HUD comes out of its template.
    hud = GameObject::Create("HUD", canvas->transform());
    hud->SetActive(false);
    Place(*hud, {0.f, 0.f}, {1920.f, 1080.f}, {0.f, 0.f});
  }

  // Both anchors sit at the parent's lower left corner, so `at` is the pivot's distance from that
  // corner in pixels. Screen points can then be compared with anchoredPosition directly.
  static RectTransform* Place(GameObject& go, Vector2 at, Vector2 size, Vector2 pivot) {
    auto* rect = go.AddComponent<RectTransform>();
    rect->SetAnchors({0.f, 0.f}, {0.f, 0.f});
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(at);
    return rect;
  }

  // The joystick's touch area is the left half of the screen; ring and knob are its children.
  GUIJoystick* MakeJoystick(bool hideOnRelease = false, float radius = 65.f) {
    // An earlier Show() may have left the HUD active. Switching it off lets the new control
    // receive all its fields before it wakes.
    hud->SetActive(false);
    GameObject* area = GameObject::Create("MoveJoystick", hud->transform());
    Place(*area, {0.f, 0.f}, {960.f, 1080.f}, {0.f, 0.f});
    area->AddComponent<engine::Image>();
    GameObject* ring = GameObject::Create("Base", area->transform());
    RectTransform* ringRect = Place(*ring, kRest, {180.f, 180.f}, {0.5f, 0.5f});
    // Ring and knob do not catch pointers, so a touch on them still reaches the area beneath,
    // which carries the joystick.
    ring->AddComponent<engine::Image>()->SetRaycastTarget(false);
    GameObject* knob = GameObject::Create("Stick", area->transform());
    RectTransform* knobRect = Place(*knob, kRest, {80.f, 80.f}, {0.5f, 0.5f});
    knob->AddComponent<engine::Image>()->SetRaycastTarget(false);
    auto* joystick = area->AddComponent<GUIJoystick>();
    joystick->joystickBase = ringRect;
    joystick->stick = knobRect;
    joystick->HideOnRelease = hideOnRelease;
    joystick->dragRadius = radius;
    base = ringRect;
    stick = knobRect;
    return joystick;
  }

  GUIButton* MakeButton(Vector2 at, bool dynamic = false) {
    hud->SetActive(false);
    GameObject* go = GameObject::Create("ZoomButton", hud->transform());
    // The pivot is the centre, so a press at `at` hits the middle of the button.
    Place(*go, at, {100.f, 100.f}, {0.5f, 0.5f});
    go->AddComponent<engine::Image>();
    go->AddComponent<engine::CanvasGroup>();
    auto* button = go->AddComponent<GUIButton>();
    button->Dynamic = dynamic;
    button->myCanvas = canvas;
    return button;
  }

  void Show() {
    hud->SetActive(true);
    Step();  // Start
  }

  // Looks at the image's own flag, because the joystick hides its parts by switching off the
  // images while their objects stay active.
  static bool ImageEnabled(RectTransform* rect) { return rect->GetComponent<engine::Image>()->enabled(); }

  engine::EventSystem* events = nullptr;
  engine::Canvas* canvas = nullptr;
  GameObject* hud = nullptr;
  RectTransform* base = nullptr;
  RectTransform* stick = nullptr;
};

// Allows for rounding in divisions such as 30 / 65; positions that must match exactly are compared
// with EXPECT_EQ instead.
void ExpectNear(Vector2 actual, Vector2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

TEST_F(OnScreenControlsTest, JoystickJumpsToTheTouchAndReadsZeroUntilTheFirstDrag) {
  GUIJoystick* joystick = MakeJoystick();
  std::vector<std::string> heard;
  // The listeners write down each event with its coordinates, so one comparison at the end checks
  // order, number and values together.
  joystick->OnStartJoystickMovement.Add([&](GUIJoystick* j, Vector2 c) {
    EXPECT_EQ(j, joystick);
    heard.push_back("start " + std::to_string(c.x) + "," + std::to_string(c.y));
  });
  joystick->OnJoystickMovement.Add([&](GUIJoystick*, Vector2 c) { heard.push_back("move " + std::to_string(c.x)); });
  joystick->OnEndJoystickMovement.Add([&](GUIJoystick*) { heard.push_back("end"); });
  Show();

  // A non-null result means that the touch landed on an object; without it the checks below would
  // test nothing.
  ASSERT_NE(events->PointerDown({500.f, 400.f}), nullptr);
  EXPECT_TRUE(joystick->IsPressed());
  EXPECT_EQ(base->anchoredPosition(), Vector2(500.f, 400.f)) << "the ring jumps to the finger";
  EXPECT_EQ(stick->anchoredPosition(), Vector2(500.f, 400.f));
  EXPECT_EQ(joystick->Coordinates(), Vector2(0.f));
  EXPECT_EQ(joystick->MoveInput(), engine::Vector3(0.f));

  events->Drag({530.f, 400.f});
  // 30 pixels to the right of the touch over a radius of 65 gives 0.461538, the value the move
  // event reports too.
  ExpectNear(joystick->Coordinates(), {30.f / 65.f, 0.f}, "measured from the touch point");
  EXPECT_EQ(joystick->MoveInput(), engine::Vector3(joystick->Coordinates().x, 0.f, 0.f));

  events->PointerUp();
  EXPECT_FALSE(joystick->IsPressed());
  EXPECT_EQ(base->anchoredPosition(), kRest);
  EXPECT_EQ(stick->anchoredPosition(), kRest);
  EXPECT_EQ(joystick->Coordinates(), Vector2(0.f));
  EXPECT_EQ(heard, (std::vector<std::string>{"start 0.000000,0.000000", "move 0.461538", "end"}));
}

TEST_F(OnScreenControlsTest, JoystickDeflectionGrowsToOneWithinTheRadiusAndIsAUnitVectorBeyond) {
  struct Case {
    Vector2 drag;      // from the touch point
    Vector2 knob;      // where the knob ends, from the touch point
    Vector2 expected;  // Coordinates
  };
  // Within the radius the offset is divided by 65: (30, 40) is 50 long and gives about (0.46,
  // 0.62). Beyond it only the direction counts: (-300, 400) is 500 long, so the direction is
  // (-0.6, 0.8) and the knob stops at 65 times that, (-39, 52).
  const Case cases[] = {
      {{130.f, 0.f}, {65.f, 0.f}, {1.f, 0.f}},         {{32.5f, 0.f}, {32.5f, 0.f}, {0.5f, 0.f}},
      {{0.f, -65.f}, {0.f, -65.f}, {0.f, -1.f}},       {{30.f, 40.f}, {30.f, 40.f}, {30.f / 65.f, 40.f / 65.f}},
      {{-300.f, 400.f}, {-39.f, 52.f}, {-0.6f, 0.8f}},
  };
  GUIJoystick* joystick = MakeJoystick();
  Show();
  const Vector2 touch{500.f, 400.f};
  for (const Case& c : cases) {
    std::string what = "drag " + std::to_string(c.drag.x) + "," + std::to_string(c.drag.y);
    events->PointerDown(touch);
    // Going there in two moves shows that the offset is measured from the touch and not summed up:
    // adding both drags would give one and a half times the distance.
    events->Drag(touch + c.drag * 0.5f);
    events->Drag(touch + c.drag);
    ExpectNear(stick->anchoredPosition() - touch, c.knob, what + ": knob");
    ExpectNear(joystick->Coordinates(), c.expected, what + ": coordinates");
    events->PointerUp();
  }
}

TEST_F(OnScreenControlsTest, JoystickCountsAsAtRestAfterEachPressOrReleaseUntilItIsDragged) {
  GUIJoystick* joystick = MakeJoystick();
  Show();
  events->PointerDown({500.f, 400.f});
  events->Drag({540.f, 400.f});
  ASSERT_GT(joystick->Coordinates().x, 0.f);
  // A second finger neither moves nor releases the joystick.
  events->PointerDown({700.f, 700.f}, 1);
  // Pointer 1 is the second finger; calls without an id belong to the first. Its drag and release
  // must leave the value at 40 / 65 and the ring where the first finger touched.
  events->Drag({900.f, 900.f}, 1);
  events->PointerUp(1);
  EXPECT_TRUE(joystick->IsPressed());
  ExpectNear(joystick->Coordinates(), {40.f / 65.f, 0.f}, "the first finger still holds it");
  EXPECT_EQ(base->anchoredPosition(), Vector2(500.f, 400.f));
}

TEST_F(OnScreenControlsTest, JoystickWithHideOnReleaseShowsOnlyWhileHeld) {
  struct Case {
    bool hideOnRelease;
    bool shownAtRest, shownHeld, shownAfter;
  };
  // Rest, press and release are checked in turn for both settings; without hiding, the images stay
  // on throughout.
  for (Case c : {Case{true, false, true, false}, Case{false, true, true, true}}) {
    SCOPED_TRACE(c.hideOnRelease ? "hide on release" : "always shown");
    GUIJoystick* joystick = MakeJoystick(c.hideOnRelease);
    Show();
    EXPECT_EQ(ImageEnabled(base), c.shownAtRest);
    EXPECT_EQ(ImageEnabled(stick), c.shownAtRest);
    events->PointerDown({300.f, 300.f});
    EXPECT_EQ(ImageEnabled(base), c.shownHeld);
    EXPECT_EQ(ImageEnabled(stick), c.shownHeld);
    events->PointerUp();
    EXPECT_EQ(ImageEnabled(base), c.shownAfter);
    EXPECT_EQ(ImageEnabled(stick), c.shownAfter);
    // The next round builds another joystick over the same area, so this one must not remain to
    // catch its touches.
    engine::DestroyImmediate(joystick->gameObject());
  }
}

TEST_F(OnScreenControlsTest, ClearSnapsBackAtTheNextPhysicsStepAndTheNextDragMeasuresFromRest) {
  GUIJoystick* joystick = MakeJoystick();
  Show();
  events->PointerDown({500.f, 400.f});
  events->Drag({600.f, 400.f});
  joystick->Clear();
  EXPECT_EQ(base->anchoredPosition(), Vector2(500.f, 400.f)) << "not before the physics step";
  // A frame as long as the fixed step makes a physics step run, and that is where the requested
  // reset takes effect.
  Step(engine::Time::fixedDeltaTime());
  EXPECT_EQ(base->anchoredPosition(), kRest);
  EXPECT_EQ(stick->anchoredPosition(), kRest);
  EXPECT_EQ(joystick->Coordinates(), Vector2(0.f));
  EXPECT_TRUE(joystick->IsPressed()) << "the finger is still down";

  // The finger is now 26 pixels right of the rest place: 26 / 65 = 0.4. Measured from the old
  // touch at x = 500 it would be far to the left and read -1.
  events->Drag({kRest.x + 26.f, kRest.y});
  ExpectNear(joystick->Coordinates(), {0.4f, 0.f}, "measured from the knob's rest");
}

TEST_F(OnScreenControlsTest, ControlsSwitchedOffUnderAFingerAreLeftReleased) {
  GUIJoystick* joystick = MakeJoystick();
  GUIButton* button = MakeButton({1700.f, 300.f});
  Show();
  int ends = 0;
  joystick->OnEndJoystickMovement.Add([&](GUIJoystick*) { ++ends; });
  // Each finger has its own pointer id, so joystick and button are held at the same time and can
  // be released separately.
  events->PointerDown({500.f, 400.f}, 1);
  events->Drag({560.f, 400.f}, 1);
  events->PointerDown({1700.f, 300.f}, 2);
  Step();
  ASSERT_GT(joystick->Coordinates().x, 0.f);
  ASSERT_TRUE(button->IsPressed());

  // A window hides the HUD while both fingers are down.
  hud->SetActive(false);
  hud->SetActive(true);
  // The fingers lift only after the controls were switched off. The end event must already have
  // come from the switching off, and these late releases must not raise it again: `ends` stays 1.
  events->PointerUp(1);
  events->PointerUp(2);
  Step();
  EXPECT_FALSE(joystick->IsPressed());
  EXPECT_EQ(joystick->Coordinates(), Vector2(0.f)) << "the player does not walk on";
  EXPECT_EQ(stick->anchoredPosition(), kRest);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_TRUE(button->Toggle()) << "the toggle of the press stays";

  events->PointerDown({300.f, 300.f}, 3);
  events->Drag({313.f, 300.f}, 3);
  // 13 / 65 = 0.2, measured from the new touch: nothing of the interrupted drag is left over.
  ExpectNear(joystick->Coordinates(), {0.2f, 0.f}, "a new touch takes it again");
  // The listener refers to the local `ends`, which no longer exists when the fixture takes the
  // scene down, so it must be gone before the test returns.
  joystick->OnEndJoystickMovement.Clear();  // it lets go once more when the test's scene goes
}

TEST_F(OnScreenControlsTest, JoystickWithoutARadiusOrAKnobStaysUsable) {
  GUIJoystick* joystick = MakeJoystick(false, 0.f);
  Show();
  events->PointerDown({500.f, 400.f});
  events->Drag({532.5f, 400.f});
  // 32.5 pixels give 0.5, so a radius of 0 is replaced by 65.
  ExpectNear(joystick->Coordinates(), {0.5f, 0.f}, "the default radius, no division by zero");
  events->PointerUp();
  engine::DestroyImmediate(joystick->gameObject());

  joystick = MakeJoystick();
  // Taken away before Show(), because the missing knob is reported when the joystick starts. After
  // that it still registers the press but reads zero.
  joystick->stick = nullptr;
  Show();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no knob (stick) is set"));
  events->PointerDown({500.f, 400.f});
  events->Drag({560.f, 400.f});
  EXPECT_EQ(joystick->Coordinates(), Vector2(0.f));
  EXPECT_TRUE(joystick->IsPressed());
}

TEST_F(OnScreenControlsTest, DesktopKeysMoveTheVisibleKnobAndTheJoystickHidesShortlyAfter) {
  // The activator comes first, so that the joystick already finds desktop mode when it starts.
  GameObject::Create("Desktop")->AddComponent<DesktopGUIActivator>();
  ASSERT_TRUE(GUIJoystick::isDesktop());
  GUIJoystick* joystick = MakeJoystick(/*hideOnRelease=*/false);
  Show();

  Input::Scripted().SetAxis(InputAxis::Horizontal, 1.f);  // the gamepad's stick: unsmoothed
  // The scripted axis has its full value at once, so a single frame carries the knob the whole
  // radius of 65 to the right.
  Step();
  EXPECT_TRUE(ImageEnabled(stick));
  EXPECT_EQ(stick->anchoredPosition(), kRest + Vector2(65.f, 0.f));
  ExpectNear(joystick->Coordinates(), {1.f, 0.f}, "flows through Coordinates like a touch");

  // A key: the axis eases in, the knob follows it and ends a whole radius out.
  Input::Scripted().SetAxis(InputAxis::Horizontal, 0.f);
  Input::Scripted().PressKey(engine::KeyCode::W);
  // The key's axis rises over several frames; 30 are enough to reach 1. The horizontal axis was
  // set back to 0 first, so the knob ends straight up and not on a diagonal.
  StepFrames(30);
  EXPECT_EQ(stick->anchoredPosition(), kRest + Vector2(0.f, 65.f));

  Input::Scripted().ReleaseKey(engine::KeyCode::W);
  // The axis also eases back after the key is released. The delay before hiding is counted from
  // its return to zero, so the test waits for that frame and not for the release.
  ASSERT_TRUE(StepUntil([&] { return Input::GetAxis(InputAxis::Vertical) == 0.f; }, 60, 0.02f));
  EXPECT_EQ(stick->anchoredPosition(), kRest);
  StepFrames(3, 0.02f);
  EXPECT_TRUE(ImageEnabled(stick)) << "still shown 0.08 s after the keys let go";
  // Three steps of 0.02 s more take the wait past the delay.
  StepFrames(3, 0.02f);
  EXPECT_FALSE(ImageEnabled(stick)) << "hidden about 0.1 s after, without HideOnRelease";
  EXPECT_FALSE(ImageEnabled(base));
}

TEST_F(OnScreenControlsTest, ButtonPulsesForOneFrameAndTogglesAtEveryPress) {
  GUIButton* button = MakeButton({1700.f, 300.f});
  Show();
  // `held` and `toggle` are lasting states, while `press` and `release` are pulses that must be
  // true in one frame only.
  struct Frame {
    bool held, press, release, toggle;
  };
  std::vector<Frame> seen;
  auto record = [&] {
    // The step comes before the reading, since a pointer event shows in the button's pulses only
    // with the next frame.
    Step();
    seen.push_back({button->IsPressed(), button->OnPress(), button->OnRelease(), button->Toggle()});
  };
  events->PointerDown({1700.f, 300.f});
  record();
  record();
  events->PointerUp();
  record();
  record();
  // Press and release both fall before the next frame. Neither may be lost: that frame shows both
  // pulses with `held` false, and the toggle flips back to false.
  events->Click({1700.f, 300.f});  // a tap between two frames
  record();

  const Frame expected[] = {
      {true, true, false, true},   {true, false, false, true}, {false, false, true, true},
      {false, false, false, true}, {false, true, true, false},
  };
  // A different number of frames would make the loop below read outside `expected`, so this must
  // stop the test.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].held, expected[i].held) << "frame " << i;
    EXPECT_EQ(seen[i].press, expected[i].press) << "frame " << i;
    EXPECT_EQ(seen[i].release, expected[i].release) << "frame " << i;
    EXPECT_EQ(seen[i].toggle, expected[i].toggle) << "frame " << i;
  }
  EXPECT_FALSE(button->Toggle()) << "two presses leave it off again";
  // Sets the toggle directly, without a press.
  button->ToggleSwitch(true);
  EXPECT_TRUE(button->Toggle());
}

TEST_F(OnScreenControlsTest, ButtonMoveInputIsThePointerMovementOfTheLastFrame) {
  GUIButton* button = MakeButton({1700.f, 300.f});
  Show();
  events->PointerDown({1700.f, 300.f});
  Step();
  EXPECT_EQ(button->MoveInput(), Vector2(0.f));
  events->Drag({1710.f, 305.f});
  // Both drags belong to the same frame and add up: (10, 5) and (10, -15) make (20, -10).
  events->Drag({1720.f, 290.f});
  Step(0.f);  // a frame of no time still gives the distance
  EXPECT_EQ(button->MoveInput(), Vector2(20.f, -10.f));
  Step();
  EXPECT_EQ(button->MoveInput(), Vector2(0.f)) << "a resting finger moves nothing";
  events->PointerUp();
  // Lifting the finger adds no movement of its own.
  Step();
  EXPECT_EQ(button->MoveInput(), Vector2(0.f));
}

TEST_F(OnScreenControlsTest, ButtonOpacityFollowsThePressUnlessNotInteractable) {
  GUIButton* button = MakeButton({1700.f, 300.f});
  auto* group = button->GetComponent<engine::CanvasGroup>();
  Show();
  // At rest the button is half transparent; a press makes it opaque from the next frame until the
  // release.
  EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
  events->PointerDown({1700.f, 300.f});
  Step();
  EXPECT_FLOAT_EQ(group->alpha(), 1.f);
  events->PointerUp();
  Step();
  EXPECT_FLOAT_EQ(group->alpha(), 0.5f);

  button->Interactable = false;
  // A value that the button itself uses neither at rest nor pressed, so any write to the opacity
  // would show. Only the opacity is left alone; the press still registers.
  group->SetAlpha(0.3f);
  events->PointerDown({1700.f, 300.f});
  Step();
  EXPECT_FLOAT_EQ(group->alpha(), 0.3f) << "left as it was while pressed";
  EXPECT_TRUE(button->IsPressed());
}

TEST_F(OnScreenControlsTest, DynamicButtonFollowsTheFingerAndAFixedOneStays) {
  for (bool dynamic : {true, false}) {
    SCOPED_TRACE(dynamic ? "dynamic" : "fixed");
    GUIButton* button = MakeButton({1700.f, 300.f}, dynamic);
    auto* rect = button->GetComponent<RectTransform>();
    Show();
    // The finger lands 30 pixels right of and 20 above the centre. The dynamic button then puts
    // its centre under the finger at (1600, 400); keeping the grip's offset would give (1570,
    // 380).
    events->PointerDown({1730.f, 320.f});
    events->Drag({1600.f, 400.f});
    Step();
    EXPECT_EQ(rect->anchoredPosition(), dynamic ? Vector2(1600.f, 400.f) : Vector2(1700.f, 300.f));
    events->PointerUp();
    Step();
    // Either kind is back at its starting place after the release.
    EXPECT_EQ(rect->anchoredPosition(), Vector2(1700.f, 300.f));
    engine::DestroyImmediate(button->gameObject());
  }

  // Without its canvas a dynamic button cannot follow the finger: it says so and stays.
  GUIButton* lost = MakeButton({1700.f, 300.f}, true);
  // Cleared before Show(), since the missing canvas is reported when the button starts.
  lost->myCanvas = nullptr;
  Show();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "a dynamic button needs its canvas"));
  events->PointerDown({1730.f, 320.f});
  events->Drag({1600.f, 400.f});
  Step();
  EXPECT_EQ(lost->GetComponent<RectTransform>()->anchoredPosition(), Vector2(1700.f, 300.f));
}

}  // namespace
