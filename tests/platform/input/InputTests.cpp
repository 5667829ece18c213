/*
 * Drives the engine's input layer through its scripted source and checks what the static Input
 * queries answer for keys, axes, mouse and touches. Scripted events show up in those answers at
 * the next stepped frame, so the tests script, step and then assert; refused values are reported
 * in the log. Input state is static and shared between tests, which is why the fixture resets it
 * on both sides. A probe component asks from inside Update, while the other checks read between
 * frames.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::Vector2;

class InputTest : public testsupport::EngineTest {
 protected:
  InputTest() : keys(Input::Scripted()) { Input::Reset(); }
  ~InputTest() override { Input::Reset(); }
  engine::ScriptedInput& keys;
};

// Writes, each frame in its Update, what the input layer says of one key.
class KeyProbe : public engine::Component {
 public:
  // Borrowed, and needed before the first frame, because Update writes through it unchecked.
  std::vector<std::string>* out = nullptr;
  KeyCode key = KeyCode::Space;
  // Pressed from inside the frame, after this frame's questions.
  bool pressAfterReading = false;
  void Update() override {
    std::string line;
    if (Input::GetKeyDown(key)) line += "down ";
    if (Input::GetKey(key)) line += "held ";
    if (Input::GetKeyUp(key)) line += "up ";
    // Drops the trailing space, so "down held " becomes "down held". A quiet frame still adds "-",
    // which keeps one entry per frame and lets the position in the list tell the frame.
    out->push_back(line.empty() ? "-" : line.substr(0, line.size() - 1));
    if (pressAfterReading) {
      Input::Scripted().PressKey(key);
      pressAfterReading = false;
    }
  }
};

TEST_F(InputTest, KeyDownAndUpAreTrueInExactlyOneFrame) {
  auto* probe = engine::GameObject::Create("probe")->AddComponent<KeyProbe>();
  probe->out = &calls();
  Step();
  keys.PressKey(KeyCode::Space);
  StepFrames(3);
  keys.ReleaseKey(KeyCode::Space);
  StepFrames(2);
  // A tap between two frames: down and up in the one frame, never held.
  keys.PressKey(KeyCode::Space);
  keys.ReleaseKey(KeyCode::Space);
  StepFrames(2);
  // Pressed in a frame after its questions: seen from the next frame.
  probe->pressAfterReading = true;
  StepFrames(2);
  // Ten entries for 1 + 3 + 2 + 2 + 2 frames; the ninth is "-" because that frame's press came
  // after its questions.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"-", "down held", "held", "held", "up", "-", "down up", "-", "-", "down held"}));
  // Between frames the last frame's answers stand.
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return));
}

TEST_F(InputTest, KeyAxesRampAndSnapWhileAnalogChannelsPassThrough) {
  const float dt = 0.1f;
  keys.PressKey(KeyCode::D);
  Step(dt);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1.f);
  // The ramp gains 3 per second: 3 * 0.1 = 0.3 after one step. Five more steps would make 1.8, so
  // the next check also proves the stop at 1.
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-5f);
  StepFrames(5, dt);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.f) << "held at the raw value";

  keys.ReleaseKey(KeyCode::D);
  keys.PressKey(KeyCode::LeftArrow);
  Step(dt);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1.f);
  // Ramping down from 1 without the snap would give 0.7 here; starting again from 0 gives -0.3.
  EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-5f) << "a reversal goes through 0 at once";
  keys.ReleaseKey(KeyCode::LeftArrow);
  Step(dt);
  // The return to rest runs at the same rate, so one step takes -0.3 back to 0.
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.f, 1e-5f);

  struct Case {
    const char* axis;
    float set, raw;
  };
  // Sticks are held to -1..1 (-3 reads -1, 2 reads 1) and a trigger does not go below 0, while the
  // scroll wheel passes -4 unchanged.
  const Case cases[] = {
      {"Vertical", -0.5f, -0.5f},        {"Vertical", -3.f, -1.f},   {"GamepadViewHorizontal", 0.25f, 0.25f},
      {"GamepadViewVertical", 2.f, 1.f}, {"LeftTrigger", -1.f, 0.f}, {"RightTrigger", 0.75f, 0.75f},
      {"Mouse ScrollWheel", -4.f, -4.f},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(keys.SetAxis(c.axis, c.set));
    Step(dt);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw(c.axis), c.raw) << c.axis << " " << c.set;
    // The smoothed value matches after a single step, so these channels skip the key ramp.
    EXPECT_FLOAT_EQ(Input::GetAxis(c.axis), c.raw) << c.axis << " " << c.set;
  }

  // A held key beats a smaller stick value, raw at once and smoothed as it ramps.
  keys.SetAxis("Vertical", -0.5f);
  keys.PressKey(KeyCode::W);
  Step(dt);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 1.f);
  // Magnitudes decide: the ramp has reached only 0.3, less than the stick's 0.5, though raw
  // already picks the key's 1.
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -0.5f) << "the stick is larger than the ramp's first step";
}

TEST_F(InputTest, MouseAxesFollowTheMouseAndUnknownNamesReadZeroWithOneLine) {
  keys.SetMousePosition({100.f, 100.f});
  // Gives the mouse a known starting point, so the next step measures its movement from (100,
  // 100).
  Step();
  keys.SetMousePosition({130.f, 90.f});
  Step();
  // Axes read a tenth of the movement in pixels: 30 across gives 3, 10 down gives -1.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.f);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse Y"), -1.f);
  EXPECT_EQ(Input::mousePosition(), engine::Vector3(130.f, 90.f, 0.f));
  Step();
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.f) << "a still mouse moves no axis";

  EXPECT_EQ(Input::GetAxis("Fire1"), 0.f);
  EXPECT_EQ(Input::GetAxisRaw("Fire1"), 0.f);
  // Two questions about the same unknown name, smoothed and raw, share one error line.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "no axis \"Fire1\""), 1);
  EXPECT_FALSE(keys.SetAxis("Fire1", 1.f));
  keys.SetAxis("Horizontal", std::nanf(""));
  Step();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "non-finite value for \"Horizontal\" is refused"));
}

TEST_F(InputTest, MouseAndJoystickButtonsReadAsKeys) {
  keys.PressMouseButton(1);
  keys.PressKey(engine::JoystickButton(1, 5));
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetKey(KeyCode::Mouse1));
  EXPECT_TRUE(Input::GetKey(engine::JoystickButton(1, 5)));
  EXPECT_TRUE(Input::GetKeyDown(engine::JoystickButton(0, 5))) << "any joystick's button 5";
  EXPECT_FALSE(Input::GetKey(engine::JoystickButton(2, 5)));
  EXPECT_TRUE(Input::anyKey());
  keys.ReleaseKey(engine::JoystickButton(1, 5));
  Step();
  EXPECT_TRUE(Input::GetKeyUp(engine::JoystickButton(0, 5)));
  EXPECT_FALSE(Input::GetMouseButton(7));
  // Refused and logged at the call itself, so no step is needed before the check.
  keys.PressKey(static_cast<KeyCode>(9999));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "key code 9999 is out of range"));
}

TEST_F(InputTest, OnPhonesTheFirstTouchIsTheMouse) {
  keys.SetMousePosition({5.f, 5.f});
  // 7 is the finger's id; GetTouch takes an index into this frame's touches, so the same touch is
  // read as 0.
  keys.BeginTouch(7, {200.f, 300.f});
  Step();
  EXPECT_FALSE(Input::GetMouseButton(0)) << "off: the mouse is the mouse";
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Began);

  Input::SetMobileInput(true);
  keys.MoveTouch(7, {220.f, 290.f});
  Step();
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), engine::Vector3(220.f, 290.f, 0.f));
  // 20 pixels from the touch's own last place, 200. Measured from the mouse's 5 it would be 21.5,
  // so switching over causes no jump.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.f);
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(20.f, -10.f));

  keys.EndTouch(7);
  Step();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  // An ended touch stays listed for one frame, so its end can be seen, and is gone on the next
  // step.
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Ended);
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  // An index past the end yields a touch with id -1 and logs an error.
  EXPECT_EQ(Input::GetTouch(0).fingerId, -1);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no touch 0 (0 touches this frame)"));

  // A touch begun and ended between two frames shows its start, then its end.
  keys.BeginTouch(3, {1.f, 1.f});
  keys.EndTouch(3);
  // Unlike a tapped key, which reads down and up in one frame, the touch is spread over two steps.
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  Step();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

}  // namespace
