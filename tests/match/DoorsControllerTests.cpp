// Sliding double doors: a slide takes 1 s along local X on a sine in-out curve, the side
// operations act only on their side, a later slide replaces a running one, and a starting set
// shows itself closed, open, then closed again.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "match/DoorsController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Vector3;

class DoorsTest : public testsupport::EngineTest {
 protected:
  // Log lines stay off the console but are still recorded: the missing-door test reads them back.
  DoorsTest() { engine::Debug::SetConsoleOutput(false); }
  // A set whose doors stand where `left` and `right` say, closed at -1 and 1, open at -3 and 3.
  DoorsController* MakeSet(bool leftSide, float left, float right) {
    engine::GameObject* root = engine::GameObject::Create("Doors");
    engine::GameObject* leftDoor = engine::GameObject::Create("Left", root->transform());
    engine::GameObject* rightDoor = engine::GameObject::Create("Right", root->transform());
    leftDoor->transform()->SetLocalPosition(Vector3(left, 0.5f, 0.f));
    rightDoor->transform()->SetLocalPosition(Vector3(right, 0.5f, 0.f));
    auto* doors = root->AddComponent<DoorsController>();
    // The braces hold the door's transform, its open X and then its closed X. These fields must be
    // set before the next frame, because the starting sequence already places the doors in it.
    doors->leftDoor = {leftDoor->transform(), -3.f, -1.f};
    doors->rightDoor = {rightDoor->transform(), 3.f, 1.f};
    doors->leftSide = leftSide;
    return doors;
  }
  static float LeftX(DoorsController* doors) { return doors->leftDoor.doorTransform->localPosition().x; }
  static float RightX(DoorsController* doors) { return doors->rightDoor.doorTransform->localPosition().x; }
  // Adding 0.5 rounds to the nearest whole frame, so 1.1 s gives 55 frames of 0.02 s; plain
  // truncation could lose a frame when the float product falls just under a whole number.
  void Run(float seconds) { StepFrames(static_cast<int>(seconds * 50.f + 0.5f), 0.02f); }
  // Past the start's closing, with the doors closed.
  DoorsController* SettledSet(bool leftSide) {
    DoorsController* doors = MakeSet(leftSide, 0.f, 0.f);
    // The starting sequence is over about 3 s after the start, so 3.5 s leaves it no slide that
    // could mix with the one under test.
    Run(3.5f);
    return doors;
  }
};

TEST_F(DoorsTest, AStartingSetClosesAtOnceOpensWaitsTwoSecondsAndCloses) {
  // Both doors begin far out on the wrong side, so a slide of 1 s could not bring them to -1 and 1
  // within a single 0.02 s frame; only direct placement can.
  DoorsController* doors = MakeSet(false, 7.f, -7.f);
  Step(0.02f);
  EXPECT_NEAR(LeftX(doors), -1.f, 0.01f) << "placed at the closed place at once";
  EXPECT_NEAR(RightX(doors), 1.f, 0.01f);
  // MakeSet put the doors at y 0.5, so a zero here shows that the whole local position is written,
  // not just its x.
  EXPECT_FLOAT_EQ(doors->leftDoor.doorTransform->localPosition().y, 0.f) << "at (closedX, 0, 0)";
  Run(1.1f);
  EXPECT_FLOAT_EQ(LeftX(doors), -3.f);
  EXPECT_FLOAT_EQ(RightX(doors), 3.f);
  Run(0.8f);  // 1.9 s after the start
  EXPECT_FLOAT_EQ(RightX(doors), 3.f) << "open for the 2 s";
  // This makes about 3.2 s in all: the closing begins 2 s after the start, takes 1 s and so has
  // ended.
  Run(1.3f);
  EXPECT_FLOAT_EQ(LeftX(doors), -1.f);
  EXPECT_FLOAT_EQ(RightX(doors), 1.f);
}

TEST_F(DoorsTest, ASlideFollowsTheSineCurveOverOneSecond) {
  DoorsController* doors = SettledSet(false);
  doors->OpenAll();
  struct Sample {
    float seconds;  // since the call
    float progress;
  } samples[] = {{0.26f, 0.5f - 0.5f * std::cos(0.26f * 3.14159265f)},
                 {0.5f, 0.5f},
                 {0.76f, 0.5f - 0.5f * std::cos(0.76f * 3.14159265f)},
                 {1.f, 1.f}};
  float elapsed = 0.f;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.seconds);
    // Sample times count from the call, so only the difference is run: from 0.26 s to 0.5 s that
    // is 12 frames.
    Run(s.seconds - elapsed);
    elapsed = s.seconds;
    // The tween's clock may stand one frame behind the call.
    const float expected = 1.f + 2.f * s.progress;
    // The curve is steepest halfway, at about 3.14 units per second or 0.063 per frame. The
    // tolerance of 0.08 therefore admits a lag of one frame but not of two.
    EXPECT_NEAR(RightX(doors), expected, 0.08f);
    EXPECT_NEAR(LeftX(doors), -expected, 0.08f);
  }
  // A few spare frames cover that possible lag, so the end position can be checked exactly.
  Run(0.1f);
  EXPECT_FLOAT_EQ(RightX(doors), 3.f);
}

TEST_F(DoorsTest, EachOperationMovesTheDoorsOnlyOnItsSide) {
  // Rows whose end equals their start are side operations called on a set of the other side: the
  // call must leave both doors where they stand.
  struct Case {
    const char* operation;
    bool leftSide;
    bool startOpen;
    bool endOpen;
  } cases[] = {
      {"Open", false, false, true},           {"OpenAll", true, false, true},
      {"Close", true, true, false},           {"CloseAll", false, true, false},
      {"OpenLeftSide", true, false, true},    {"OpenLeftSide", false, false, false},
      {"CloseLeftSide", true, true, false},   {"CloseLeftSide", false, true, true},
      {"OpenRightSide", false, false, true},  {"OpenRightSide", true, false, false},
      {"CloseRightSide", false, true, false}, {"CloseRightSide", true, true, true},
  };
  // Member pointers and lambdas are stored alike and called with the set as argument. An operation
  // name in the table that has no entry here makes at() throw instead of passing unnoticed.
  const std::map<std::string, std::function<void(DoorsController&)>> operations = {
      {"Open", &DoorsController::Open},
      {"OpenAll", &DoorsController::OpenAll},
      {"Close", &DoorsController::Close},
      {"CloseAll", [](DoorsController& d) { d.CloseAll(); }},
      {"OpenLeftSide", &DoorsController::OpenLeftSide},
      {"CloseLeftSide", &DoorsController::CloseLeftSide},
      {"OpenRightSide", [](DoorsController& d) { d.OpenRightSide(); }},
      {"CloseRightSide", &DoorsController::CloseRightSide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + (c.leftSide ? " on the left side" : " on the right side"));
    DoorsController* doors = SettledSet(c.leftSide);
    if (c.startOpen) {
      // OpenAll works on either side, so it can prepare sets of both kinds; 1.2 s covers the full
      // slide.
      doors->OpenAll();
      Run(1.2f);
    }
    operations.at(c.operation)(*doors);
    Run(1.2f);
    EXPECT_FLOAT_EQ(LeftX(doors), c.endOpen ? -3.f : -1.f);
    EXPECT_FLOAT_EQ(RightX(doors), c.endOpen ? 3.f : 1.f);
    engine::DestroyImmediate(doors->gameObject());
  }
}

TEST_F(DoorsTest, TheMetroSeesTheSetThroughItsBase) {
  DoorsController* doors = SettledSet(false);
  DoorsControllerBase* base = doors->gameObject()->GetComponent<DoorsControllerBase>();
  // A lookup by the base type must return the very same component, since the calls below go
  // through the base pointer alone.
  ASSERT_EQ(base, static_cast<DoorsControllerBase*>(doors));
  base->OpenRightSide();
  Run(1.2f);
  EXPECT_FLOAT_EQ(RightX(doors), 3.f);
  base->CloseAll();
  Run(1.2f);
  EXPECT_FLOAT_EQ(RightX(doors), 1.f);
}

TEST_F(DoorsTest, ALaterSlideReplacesTheRunningOne) {
  DoorsController* doors = SettledSet(false);
  doors->OpenAll();
  Run(0.5f);
  const float halfway = RightX(doors);
  // Halfway from 1 to 3 is 2; the lower bound of 1.5 leaves room for a tween clock that runs a
  // frame behind.
  EXPECT_GT(halfway, 1.5f);
  doors->CloseAll();
  Run(0.6f);  // the opening would have ended by now
  EXPECT_LT(RightX(doors), halfway) << "the opening no longer pulls the door open";
  // The closing has now had 1.2 s, more than its full second, so the doors must stand exactly at
  // their closed places.
  Run(0.6f);
  EXPECT_FLOAT_EQ(RightX(doors), 1.f);
  EXPECT_FLOAT_EQ(LeftX(doors), -1.f);
  Run(1.f);
  EXPECT_FLOAT_EQ(RightX(doors), 1.f) << "and nothing reopens it later";
}

TEST_F(DoorsTest, AMissingDoorIsReportedAndTheOtherStillSlides) {
  engine::GameObject* root = engine::GameObject::Create("Doors");
  engine::GameObject* rightDoor = engine::GameObject::Create("Right", root->transform());
  auto* doors = root->AddComponent<DoorsController>();
  // Only the right door is wired; leftDoor keeps its default value.
  doors->rightDoor = {rightDoor->transform(), 3.f, 1.f};
  Run(1.2f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "without its left door"));
  // At 1.2 s the starting sequence has finished opening, so a right door at 3 shows that the
  // missing left door did not stop it.
  EXPECT_FLOAT_EQ(RightX(doors), 3.f);
  // Now the wired door goes too, while the set still refers to its transform. The slide that
  // follows must cope with that and raise no exception.
  engine::DestroyImmediate(rightDoor);
  doors->CloseAll();
  Run(1.2f);
  EXPECT_EQ(logs().Count(engine::LogType::Exception, ""), 0);
}

}  // namespace
