// The local input source: its queries over the scripted input and the HUD's touch controls (fed
// by synthetic pointers), and the owner-keyed control lock.

#include <string>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/TouchButton.h"
#include "platform/input/TouchLookPad.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "player/DesktopGUIActivator.h"
#include "player/GUIButton.h"
#include "player/GUIJoystick.h"
#include "player/PlayerInputController.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Input;
using engine::InputAxis;
using engine::KeyCode;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// Keys, buttons and axes set here hold over several frames until they are released, set anew or
// cleared. The queries see a change after the next Step, since input is read at the start of a
// frame.
engine::ScriptedInput& Scripted() { return Input::Scripted(); }

// Anything that takes control away: a window, the tutorial, a camera move.
class LockOwner : public engine::Component {};

class PlayerInputControllerTest : public testsupport::EngineTest {
 protected:
  // No touch controls are assigned, so tests on this fixture see the keyboard, mouse and gamepad
  // paths alone.
  PlayerInputControllerTest() { input = GameObject::Create("Player")->AddComponent<PlayerInputController>(); }

  // Each owner sits on an object of its own, so one can be destroyed without affecting the other.
  LockOwner* Owner(const char* name) { return GameObject::Create(name)->AddComponent<LockOwner>(); }

  PlayerInputController* input = nullptr;
};

// The HUD of a phone: joystick on the left, look pad on the right, the buttons over it.
class PlayerInputControllerHudTest : public PlayerInputControllerTest {
 protected:
  PlayerInputControllerHudTest() {
    // The screen has the size of the HUD, so pointer coordinates and the positions of the controls
    // use the same numbers.
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    events = GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    // With no threshold even a drag of a few pixels, such as (3,-2) on the fire button, counts as
    // a drag.
    events->SetPixelDragThreshold(0);
    canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    GameObject* hud = GameObject::Create("HUD", canvas->transform());
    // The HUD stays inactive while it is built, so its controls wake with their references already
    // filled in, the joystick's base and stick among them.
    hud->SetActive(false);
    Place(*hud, {0.f, 0.f}, {1920.f, 1080.f});

    GameObject* area = Control(*hud, "MoveJoystick", {0.f, 0.f}, {960.f, 1080.f});
    GameObject* stick = Control(*area, "Stick", {200.f, 200.f}, {80.f, 80.f});
    // The stick lies over the joystick's area and would otherwise catch the pointer meant for the
    // area beneath it.
    stick->GetComponent<engine::Image>()->SetRaycastTarget(false);
    auto* joystick = area->AddComponent<GUIJoystick>();
    joystick->joystickBase = stick->GetComponent<RectTransform>();
    joystick->stick = stick->GetComponent<RectTransform>();

    auto& t = input->touchScreenInputs;
    t.moveJoystick = joystick;
    // The pad covers the whole right half. The buttons are created after it, so they lie on top
    // and get the pointers that land on them.
    t.lookPad = Control(*hud, "LookPad", {960.f, 0.f}, {960.f, 1080.f})->AddComponent<engine::TouchLookPad>();
    t.shotButton = Control(*hud, "Shot", {1700.f, 100.f}, {100.f, 100.f})->AddComponent<engine::TouchButton>();
    t.actionButton = Control(*hud, "Action", {1700.f, 300.f}, {100.f, 100.f})->AddComponent<engine::TouchButton>();
    t.reloadButton = Control(*hud, "Reload", {1700.f, 500.f}, {100.f, 100.f})->AddComponent<engine::TouchButton>();
    t.jumpButton = Control(*hud, "Jump", {1500.f, 100.f}, {100.f, 100.f})->AddComponent<engine::TouchButton>();
    t.crouchButton = Control(*hud, "Crouch", {1500.f, 300.f}, {100.f, 100.f})->AddComponent<engine::TouchButton>();
    t.zoomButton = Control(*hud, "Zoom", {1500.f, 500.f}, {100.f, 100.f})->AddComponent<GUIButton>();
    hud->SetActive(true);
    // Gives the woken controls one frame, so a test starts with a HUD that is ready for pointers.
    Step();
  }

  // Anchors and pivot are in the lower left corner, so the given position is that corner within
  // the parent, which the centre calculation in At depends on.
  static RectTransform* Place(GameObject& go, Vector2 at, Vector2 size) {
    auto* rect = go.AddComponent<RectTransform>();
    rect->SetAnchors({0.f, 0.f}, {0.f, 0.f});
    rect->SetPivot({0.f, 0.f});
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(at);
    return rect;
  }
  static GameObject* Control(GameObject& parent, const char* name, Vector2 at, Vector2 size) {
    GameObject* go = GameObject::Create(name, parent.transform());
    Place(*go, at, size);
    // The image gives the control a surface that pointers can hit.
    go->AddComponent<engine::Image>();
    return go;
  }
  // The centre of a control's rect.
  Vector2 At(const engine::Component* control) const {
    // The parent's position is not added, so this fits controls placed directly on the HUD, which
    // starts at (0,0). The fire button at (1700,100) with size 100 gives (1750,150).
    auto* rect = control->GetComponent<RectTransform>();
    return rect->anchoredPosition() + rect->sizeDelta() * 0.5f;
  }

  engine::EventSystem* events = nullptr;
  engine::Canvas* canvas = nullptr;
};

TEST_F(PlayerInputControllerTest, InstanceIsTheSourceInTheSceneAndNullWithoutOne) {
  EXPECT_EQ(PlayerInputController::Instance(), input);
  // The destruction is immediate and no frame follows, so the instance has to be null at once. The
  // fixture's input pointer must not be used after this.
  engine::DestroyImmediate(input->gameObject());
  EXPECT_EQ(PlayerInputController::Instance(), nullptr);
  auto* next = GameObject::Create("Next")->AddComponent<PlayerInputController>();
  EXPECT_EQ(PlayerInputController::Instance(), next);
}

TEST_F(PlayerInputControllerTest, ControlReturnsWhenEveryOwnerHasUnlocked) {
  LockOwner* window = Owner("Window");
  LockOwner* tutorial = Owner("Tutorial");
  EXPECT_TRUE(input->CanControl());
  input->DisableControl(window);
  input->DisableControl(tutorial);
  input->EnableControl(window);
  EXPECT_FALSE(input->CanControl()) << "the tutorial still locks";
  // Locks are counted for each owner. With one common count, two locks less two unlocks would give
  // zero and return control while the tutorial still holds its lock.
  input->EnableControl(window);
  EXPECT_FALSE(input->CanControl()) << "unlocking again frees nothing of another owner";
  input->EnableControl(tutorial);
  EXPECT_TRUE(input->CanControl());

  input->DisableControl(window);
  input->DisableControl(window);
  input->EnableControl(window);
  EXPECT_FALSE(input->CanControl()) << "locked twice, unlocked once";
  input->EnableControl(window);
  EXPECT_TRUE(input->CanControl());
}

TEST_F(PlayerInputControllerTest, ADestroyedOwnerNoLongerLocks) {
  LockOwner* window = Owner("Window");
  LockOwner* camera = Owner("CameraMove");
  input->DisableControl(window);
  // The window locks twice, so its destruction has to drop the owner's whole count and not just
  // one lock.
  input->DisableControl(window);
  input->DisableControl(camera);
  engine::Destroy(window->gameObject());
  Step();
  EXPECT_FALSE(input->CanControl()) << "the camera move still locks";
  // No frame runs before the next check, so a vanished owner is noticed when control is asked for,
  // not by a later update.
  engine::DestroyImmediate(camera->gameObject());
  EXPECT_TRUE(input->CanControl()) << "both owners are gone, without unlocking";

  // A new lock after that is counted as usual.
  LockOwner* other = Owner("Other");
  input->DisableControl(other);
  EXPECT_FALSE(input->CanControl());
  input->EnableControl(other);
  EXPECT_TRUE(input->CanControl());
}

TEST_F(PlayerInputControllerTest, ANullOwnerIsRefusedAndLocksNothing) {
  input->DisableControl(nullptr);
  EXPECT_TRUE(input->CanControl());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "a control lock needs an owner"));
  input->EnableControl(nullptr);
  EXPECT_TRUE(input->CanControl());
}

TEST_F(PlayerInputControllerTest, CanShootOnlyInformsTheHud) {
  EXPECT_TRUE(input->CanShoot());
  input->SetCanShoot(false);
  input->UseMobileInput = false;
  Scripted().PressMouseButton(0);
  Step();
  EXPECT_FALSE(input->CanShoot());
  EXPECT_TRUE(input->Shoot()) << "the fire input does not look at CanShoot";
}

TEST_F(PlayerInputControllerTest, ActionClickIsTrueOnlyInTheFirstFrameOfAHold) {
  Scripted().PressKey(KeyCode::E);
  // One digit a frame: "1000" for the four frames with E held, "0" for the release, then "10" for
  // two frames with the gamepad button held.
  std::string seen;
  for (int frame = 0; frame < 4; ++frame) {
    Step();
    seen += input->ActionClick() ? '1' : '0';
  }
  Scripted().ReleaseKey(KeyCode::E);
  Step();
  seen += input->ActionClick() ? '1' : '0';
  Scripted().PressKey(engine::JoystickButton(1, 6));  // the gamepad's action button
  Step();
  seen += input->ActionClick() ? '1' : '0';
  Step();
  seen += input->ActionClick() ? '1' : '0';
  EXPECT_EQ(seen, "1000010");
}

TEST_F(PlayerInputControllerTest, KeyboardAndMouseFillTheSameQueries) {
  // Without touch input the left mouse button counts as fire.
  input->UseMobileInput = false;
  Scripted().SetMousePosition({100.f, 100.f});
  Scripted().PressMouseButton(0);
  Scripted().PressKey(KeyCode::R);
  Scripted().PressKey(KeyCode::Space);
  Scripted().PressKey(KeyCode::C);
  Scripted().PressKey(KeyCode::V);
  Scripted().PressKey(KeyCode::D);
  // Gives the axis of the D key time to ease in to 1, and lets the mouse rest at (100,100) so that
  // the next move is measured from there.
  StepFrames(30);
  // A move of (4,-2) pixels gives (4 x 0.1 x 50, -2 x 0.1 x 50) = (20,-10).
  Scripted().SetMousePosition({104.f, 98.f});
  Step();
  // The mouse axes are 0.1 a pixel, times the sensitivity.
  EXPECT_EQ(input->LookInput(), Vector2(4.f * 0.1f * 50.f, -2.f * 0.1f * 50.f));
  EXPECT_TRUE(input->Shoot());
  EXPECT_TRUE(input->Reload());
  EXPECT_TRUE(input->Jump());
  EXPECT_TRUE(input->Crouch());
  EXPECT_TRUE(input->Zoom());
  EXPECT_FALSE(input->Run());
  EXPECT_EQ(input->MoveInput(), Vector3(1.f, 0.f, 0.f)) << "the key's axis has eased in";
  EXPECT_EQ(input->ShotInput(), Vector2(0.f)) << "no fire-button drag without touch input";

  // With a sensitivity of 10, the next 10 pixels give 10 x 0.1 x 10 = 10, so a changed setting
  // applies without a restart.
  input->keyboardInputs.MouseSensitivity = 10;
  Scripted().SetMousePosition({114.f, 98.f});
  Step();
  EXPECT_EQ(input->LookInput(), Vector2(10.f, 0.f));

  Scripted().Clear();
  Step();
  EXPECT_FALSE(input->Shoot());
  EXPECT_FALSE(input->Reload());
  EXPECT_FALSE(input->Jump());
  EXPECT_FALSE(input->Crouch());
  EXPECT_FALSE(input->Zoom());
}

TEST_F(PlayerInputControllerTest, TheGamepadFiresJumpsAndZooms) {
  // The button fires, as in the mode table further down, while the triggers stand for jump and
  // zoom.
  Scripted().PressKey(engine::JoystickButton(1, 5));
  Scripted().SetAxis(InputAxis::RightTrigger, 0.6f);
  Scripted().SetAxis(InputAxis::LeftTrigger, 0.6f);
  Scripted().SetAxis(InputAxis::Vertical, -0.5f);
  Step();
  EXPECT_TRUE(input->Shoot());
  EXPECT_TRUE(input->Jump());
  EXPECT_TRUE(input->Zoom());
  EXPECT_EQ(input->MoveInput(), Vector3(0.f, 0.f, -0.5f));

  // Exactly 0.5 is tested because it is the border: the comparison is strict, so a trigger held
  // half way counts as released.
  Scripted().SetAxis(InputAxis::RightTrigger, 0.5f);
  Scripted().SetAxis(InputAxis::LeftTrigger, 0.5f);
  Step();
  EXPECT_FALSE(input->Jump()) << "a trigger counts above half way";
  EXPECT_FALSE(input->Zoom());
}

// Which fire input counts, by mode: the gamepad always; the left mouse button without touch input
// or on the desktop; otherwise the mobile key or the fire button.
TEST_F(PlayerInputControllerHudTest, TheFireInputDependsOnTheMode) {
  enum class Fire { None, Mouse, MobileKey, FireButton, Gamepad };
  struct Case {
    bool mobile, desktop;
    Fire fire;
    bool shoots;
  };
  const Case cases[] = {
      {false, false, Fire::Mouse, true},       {false, false, Fire::MobileKey, false},
      {false, false, Fire::FireButton, false}, {false, false, Fire::Gamepad, true},
      {true, false, Fire::Mouse, false},       {true, false, Fire::MobileKey, true},
      {true, false, Fire::FireButton, true},   {true, false, Fire::Gamepad, true},
      {true, false, Fire::None, false},        {true, true, Fire::Mouse, true},
      {true, true, Fire::MobileKey, false},    {true, true, Fire::FireButton, false},
  };
  // The desktop cases come last: the marker counts from its first waking on.
  GameObject* desktop = GameObject::Create("Desktop");
  // Deactivated before the component is added, so the marker does not wake yet and isDesktop stays
  // false through the phone cases.
  desktop->SetActive(false);
  desktop->AddComponent<DesktopGUIActivator>();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mobile " << c.mobile << " desktop " << c.desktop << " fire "
                                    << static_cast<int>(c.fire));
    input->UseMobileInput = c.mobile;
    if (c.desktop) desktop->SetActive(true);
    ASSERT_EQ(PlayerInputController::isDesktop(), c.desktop);
    switch (c.fire) {
      case Fire::None:
        break;
      case Fire::Mouse:
        Scripted().PressMouseButton(0);
        break;
      case Fire::MobileKey:
        Scripted().PressKey(KeyCode::LeftControl);
        break;
      case Fire::FireButton:
        // Pointer 7 is used for the fire button alone. Its release below runs after every case,
        // also where no pointer went down.
        events->PointerDown(At(input->touchScreenInputs.shotButton.get()), 7);
        break;
      case Fire::Gamepad:
        Scripted().PressKey(engine::JoystickButton(1, 5));
        break;
    }
    Step();
    EXPECT_EQ(input->Shoot(), c.shoots);
    // Releases everything and runs a frame, so a held key or button cannot make the next case
    // shoot.
    Scripted().Clear();
    events->PointerUp(7);
    Step();
  }
}

TEST_F(PlayerInputControllerHudTest, TouchControlsFeedTheQueries) {
  auto& t = input->touchScreenInputs;
  events->PointerDown(At(t.jumpButton.get()), 1);
  events->PointerDown(At(t.actionButton.get()), 2);
  // Down and up make a full click, which flips a toggle. Jump and action are held buttons instead,
  // so their pointers stay down until later.
  events->PointerDown(At(t.crouchButton.get()), 3);
  events->PointerUp(3);
  events->PointerDown(At(t.zoomButton.get()), 4);
  events->PointerUp(4);
  // The pointer stays down over this frame because reload answers to the release, not to the
  // press.
  events->PointerDown(At(t.reloadButton.get()), 5);
  Step();
  EXPECT_TRUE(input->Jump());
  EXPECT_TRUE(input->Action());
  EXPECT_TRUE(input->Crouch()) << "the crouch button toggles";
  EXPECT_TRUE(input->Zoom()) << "the zoom button toggles";
  EXPECT_FALSE(input->Reload()) << "reload fires when the button is let go";

  events->PointerUp(1);
  events->PointerUp(2);
  events->PointerUp(5);
  Step();
  EXPECT_FALSE(input->Jump());
  EXPECT_FALSE(input->Action());
  EXPECT_TRUE(input->Reload());
  Step();
  EXPECT_FALSE(input->Reload()) << "only in the frame of the release";
  EXPECT_TRUE(input->Crouch());

  // Sets the zoom directly, without a pointer, and the query follows at once with no frame in
  // between.
  input->ZoomSwitch(false);
  EXPECT_FALSE(input->Zoom());
  input->ZoomSwitch(true);
  EXPECT_TRUE(input->Zoom());
}

TEST_F(PlayerInputControllerHudTest, MoveLookAndShotInputOnAPhone) {
  auto& t = input->touchScreenInputs;
  Vector2 shot = At(t.shotButton.get());
  // Pointer 1 lands on the joystick's area, 2 on the look pad and 3 on the fire button. Each keeps
  // its own drag, so all three can move in the same frame.
  events->PointerDown({300.f, 300.f}, 1);
  events->PointerDown({1200.f, 600.f}, 2);
  events->PointerDown(shot, 3);
  Step();
  // A drag of 32.5 to the right is half of the stick's range and gives 0.5; the axis adds 0.25,
  // for 0.75 in all.
  events->Drag({332.5f, 300.f}, 1);
  events->Drag({1210.f, 604.f}, 2);
  events->Drag(shot + Vector2(3.f, -2.f), 3);
  // The right stick is multiplied by 20, so 0.5 adds 10 to the pad's 10, while the vertical part
  // stays at the pad's 4.
  Scripted().SetAxis(InputAxis::GamepadViewHorizontal, 0.5f);
  Scripted().SetAxis(InputAxis::Horizontal, 0.25f);
  Step();
  EXPECT_EQ(input->MoveInput(), Vector3(0.5f + 0.25f, 0.f, 0.f)) << "joystick plus axes";
  EXPECT_EQ(input->LookInput(), Vector2(10.f + 0.5f * 20.f, 4.f)) << "look pad plus the right stick";
  EXPECT_EQ(input->ShotInput(), Vector2(3.f, -2.f));
  EXPECT_TRUE(input->Shoot());

  // Pointer 1 is still down, so the joystick returns to rest without the finger being lifted. The
  // axis keeps its 0.25.
  input->JoystickClear();
  Step(engine::Time::fixedDeltaTime());
  EXPECT_EQ(input->MoveInput(), Vector3(0.25f, 0.f, 0.f)) << "the joystick is back at rest";
}

TEST_F(PlayerInputControllerHudTest, OnTheDesktopWithTouchInputFireIsTheMouseAndLookThePadAlone) {
  // The object is active from the start, so the marker wakes at once and desktop mode holds for
  // the whole test.
  GameObject::Create("Desktop")->AddComponent<DesktopGUIActivator>();
  auto& t = input->touchScreenInputs;
  events->PointerDown({1200.f, 600.f}, 2);
  events->PointerDown(At(t.shotButton.get()), 3);
  Step();
  events->Drag({1210.f, 604.f}, 2);
  events->Drag(At(t.shotButton.get()) + Vector2(5.f, 5.f), 3);
  // On a phone this would add 10 to the horizontal look. The expected (10,4) shows that it is left
  // out here.
  Scripted().SetAxis(InputAxis::GamepadViewHorizontal, 0.5f);
  Scripted().PressMouseButton(0);
  Step();
  EXPECT_EQ(input->LookInput(), Vector2(10.f, 4.f));
  EXPECT_EQ(input->ShotInput(), Vector2(0.f));
  EXPECT_TRUE(input->Shoot());
  // The pointer on the fire button is still down, so the false that follows shows that the button
  // is ignored and not merely released.
  Scripted().ReleaseMouseButton(0);
  Step();
  EXPECT_FALSE(input->Shoot()) << "the fire button does not count on the desktop";
}

TEST_F(PlayerInputControllerTest, WithoutTouchControlsThePhoneQueriesReadKeysAndAxesOnly) {
  // Touch input is left at its default here, and Left Control is the mobile fire key that counts
  // in that mode.
  Scripted().PressKey(KeyCode::LeftControl);
  Scripted().PressKey(KeyCode::E);
  // The same factor of 20 applies on this axis: -0.5 gives -10.
  Scripted().SetAxis(InputAxis::GamepadViewVertical, -0.5f);
  Step();
  EXPECT_TRUE(input->Shoot());
  EXPECT_TRUE(input->Action());
  EXPECT_EQ(input->LookInput(), Vector2(0.f, -10.f));
  EXPECT_EQ(input->ShotInput(), Vector2(0.f));
  EXPECT_EQ(input->MoveInput(), Vector3(0.f));
  // With no zoom button and no joystick assigned, both calls have nothing to act on. They must
  // pass without effect, so zoom stays false.
  input->ZoomSwitch(true);
  input->JoystickClear();
  EXPECT_FALSE(input->Zoom());
}

TEST_F(PlayerInputControllerTest, AMoveAboveATenthIsReportedToTheTutorialWhileItAsks) {
  struct Case {
    float horizontal;
    bool tutorialAsks;
    int reports;
  };
  int reports = 0;
  // The listener captures a local counter by reference and the API object is shared, so it has to
  // be removed before the test returns.
  int listener = TutorialAPI::Instance()->Events.OnPlayerMove.Add([&] { ++reports; });
  // The size of the move counts, not its direction: 0.05 is too small, while 0.2 and -1 are
  // reported. The same 0.2 stays silent when the tutorial is not asking.
  for (const Case& c : {Case{0.05f, true, 0}, Case{0.2f, true, 1}, Case{0.2f, false, 0}, Case{-1.f, true, 1}}) {
    SCOPED_TRACE(c.horizontal);
    reports = 0;
    TutorialAPI::canSendMove = c.tutorialAsks;
    engine::Input::Scripted().SetAxis(engine::InputAxis::Horizontal, c.horizontal);
    Step();  // the axes are read at the frame's start
    // Drops any report made during the frame, so the count covers just the one call that follows.
    reports = 0;
    input->MoveInput();
    EXPECT_EQ(reports, c.reports);
  }
  engine::Input::Scripted().SetAxis(engine::InputAxis::Horizontal, 0.f);
  // The flag is static and would otherwise carry over into later tests; it goes back to false
  // along with the axis.
  TutorialAPI::canSendMove = false;
  TutorialAPI::Instance()->Events.OnPlayerMove.Remove(listener);
}

}  // namespace
