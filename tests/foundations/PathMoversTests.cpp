/*
 * Runs waypoint walkers, a random drifter and a metro train frame by frame in a test engine and
 * checks where they end up and what they report. Event handlers and small recording classes append
 * strings to the fixture's shared call log, and tests compare that log as a whole, so both the set
 * of events and their order are fixed. Walkers and trains are built while inactive, because
 * activation starts them and their settings must be in place by then. Time passes only through the
 * step calls, which makes the frame counts in the expectations exact.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/DoorsControllerBase.h"
#include "foundations/MetroController.h"
#include "foundations/MetroWaypoint.h"
#include "foundations/MetroWaypointManager.h"
#include "foundations/ObjectMoverBase.h"
#include "foundations/ObjectPathPoint.h"
#include "foundations/ObjectRandomMoving.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Vector3;

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// A walk in the way the view mover walks (stays, events, eased moves to each next point's local
// position under its parent), without the camera.
class WalkingMover : public ObjectMoverBase {
 public:
  // The argument decides only whether the first point halts the walk; after that, stop is reloaded
  // from each point reached. The walk ends at a stop point, at a point without a successor, or
  // when there is no current point.
  engine::Routine IEMoveNext(bool stop) override {
    while (ObjectPathPoint* point = currentPoint()) {
      log->push_back("at " + point->name() + (stop ? " stop" : ""));
      if (stop) co_return;
      point->CallStayEvent();
      // Called before the wait, so the extra events are timed from the start of the stay and not
      // from its end.
      point->CallAdditionalEvents();
      co_await engine::WaitForSeconds{point->timeToStay};
      ObjectPathPoint* next = point->nextPoint.get();
      if (next == nullptr) co_return;
      point->CallStartMoveEvent();
      // The tween aims at the next point's local position, which means the same place only under
      // the same parent, so reparenting comes first.
      transform()->SetParent(next->transform()->parent());
      // Lives in the coroutine's frame, so the reference taken by the completion callback holds
      // while the routine is suspended in the wait below.
      bool arrived = false;
      engine::Tweens::MoveLocal(gameObject(), next->transform()->localPosition(), point->timeToMoveToNextPoint)
          .SetEase(point->moveEasingType)
          .OnComplete([&arrived] { arrived = true; });
      co_await engine::WaitUntil{[&arrived] { return arrived; }};
      // The end event belongs to the point being left, so it is raised before the current point
      // changes.
      point->CallEndMoveEvent();
      _currentPoint = next;
      stop = next->stop;
    }
  }
  // Has to be set before the walk starts, since the first thing the routine does at a point is
  // write here.
  std::vector<std::string>* log = nullptr;
};

class PathMoverTest : public testsupport::EngineTest {
 protected:
  // Creates a point whose three main events write its name to the log. The lambdas copy the name
  // because they run long after this call has returned.
  ObjectPathPoint* Point(const std::string& name, Vector3 position) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(position);
    auto* point = go->AddComponent<ObjectPathPoint>();
    point->mainEvents.stayEvent += [this, name] { calls().push_back("stay " + name); };
    point->mainEvents.startMoveEvent += [this, name] { calls().push_back("go " + name); };
    point->mainEvents.endMoveEvent += [this, name] { calls().push_back("left " + name); };
    return point;
  }
  WalkingMover* Mover(ObjectPathPoint* start) {
    GameObject* go = GameObject::Create("walker");
    // Inactive while it is set up: the start point and the log must be there when activation lets
    // the walk begin.
    go->SetActive(false);
    auto* mover = go->AddComponent<WalkingMover>();
    mover->log = &calls();
    mover->startPoint = start;
    go->SetActive(true);
    return mover;
  }
};

TEST_F(PathMoverTest, TheBasePutsTheObjectOnTheStartPointAndStartsTheWalkWithItsStopFlag) {
  ObjectPathPoint* start = Point("A", {3.f, 1.f, -2.f});
  start->stop = true;
  WalkingMover* mover = Mover(start);
  EXPECT_EQ(mover->currentPoint(), nullptr);  // set by the start step
  Step();
  EXPECT_EQ(mover->currentPoint(), start);
  ExpectNear(mover->transform()->position(), {3.f, 1.f, -2.f});
  // A stop point halts the walk without its stay event.
  EXPECT_EQ(calls(), (std::vector<std::string>{"at A stop"}));

  // Without a start point there is nothing to be placed on, so the mover keeps the position given
  // to it after activation.
  WalkingMover* lost = Mover(nullptr);
  lost->transform()->SetPosition({7.f, 0.f, 0.f});
  StepFrames(3);
  EXPECT_EQ(lost->currentPoint(), nullptr);
  ExpectNear(lost->transform()->position(), {7.f, 0.f, 0.f});
}

// Zero distance and zero duration must both still complete their tween, or the walk would wait for
// its arrival flag for good. C has no next point, so it logs its stay but no departure.
TEST_F(PathMoverTest, APathOfCoincidentPointsMovesNothingAndStillRaisesItsEvents) {
  Vector3 spot{1.f, 2.f, 3.f};
  ObjectPathPoint* a = Point("A", spot);
  ObjectPathPoint* b = Point("B", spot);
  ObjectPathPoint* c = Point("C", spot);
  a->nextPoint = b;
  a->moveEasingType = engine::EaseType::easeOutElastic;
  b->nextPoint = c;
  b->timeToMoveToNextPoint = 0.f;  // nothing to move over, and no time to do it in
  WalkingMover* mover = Mover(a);
  // 120 steps of 0.05 s give the walk 6 s. The position is checked after each one, so a bad value
  // in the middle of an ease is caught too.
  for (int i = 0; i < 120; ++i) {
    Step(0.05f);
    ASSERT_TRUE(engine::math::Finite(mover->transform()->position()));
    ExpectNear(mover->transform()->position(), spot);
  }
  EXPECT_EQ(mover->currentPoint(), c);
  EXPECT_EQ(calls(), (std::vector<std::string>{"at A", "stay A", "go A", "left A", "at B", "stay B", "go B", "left B",
                                               "at C", "stay C"}));
}

TEST_F(PathMoverTest, AdditionalEventsFireTheirTimeAfterTheStayBegins) {
  ObjectPathPoint* a = Point("A", {});
  // Listed with the later one first: the expected order, 1 before 2, must come from the times and
  // not from the list.
  for (float at : {2.f, 1.f}) {
    ObjectPathPoint::AdditionalEventItem item;
    item.timeToCall = at;
    item.callEvent += [this, at] { calls().push_back("event " + std::to_string(static_cast<int>(at))); };
    a->additionalEvents.push_back(item);
  }
  a->timeToStay = 5.f;  // a last point: the walk ends after the stay, the events still fire
  Mover(a);
  std::vector<std::pair<int, std::string>> seen;
  for (int frame = 1; frame <= 12; ++frame) {
    // Entries added past this size came from the step below, which lets each one be tagged with
    // its frame.
    std::size_t before = calls().size();
    Step(0.25f);
    for (std::size_t i = before; i < calls().size(); ++i) seen.emplace_back(frame, calls()[i]);
  }
  // The stay begins in frame 1; 1 s and 2 s of 0.25 s frames later are frames 5 and 9.
  EXPECT_EQ(seen,
            (std::vector<std::pair<int, std::string>>{{1, "at A"}, {1, "stay A"}, {5, "event 1"}, {9, "event 2"}}));
}

// ---- the random drift

TEST_F(PathMoverTest, TheRandomDriftStaysInsideItsCubeAndKeepsMoving) {
  GameObject* parent = GameObject::Create("parent");
  // Far from the origin, so that the 0.1 bound holds only if the drift works in local space.
  parent->transform()->SetPosition({50.f, 0.f, 0.f});
  GameObject* go = GameObject::Create("drifter", parent->transform());
  auto* drift = go->AddComponent<ObjectRandomMoving>();
  drift->timeMin = 0.1f;
  drift->timeMax = 0.4f;
  float farthest = 0.f;
  Vector3 first = go->transform()->localPosition();
  bool moved = false;
  // 600 steps of 0.05 s cover 30 s, 75 times the longest time a draw may give.
  for (int i = 0; i < 600; ++i) {
    Step(0.05f);
    Vector3 p = go->transform()->localPosition();
    // Takes the largest single coordinate, which bounds a cube and not a sphere: the corner (0.1,
    // 0.1, 0.1) passes although it is about 0.17 from the centre.
    farthest = std::max({farthest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    moved = moved || glm::distance(p, first) > 1e-3f;
  }
  EXPECT_LE(farthest, 0.1f + 1e-5f);
  EXPECT_TRUE(moved);
  // Each draw lies in its range.
  for (int i = 0; i < 200; ++i) {
    float t = drift->GetRandomTime();
    EXPECT_GE(t, 0.1f);
    EXPECT_LE(t, 0.4f);
  }
}

TEST_F(PathMoverTest, ANewDriftMoveCancelsTheObjectsOtherTweens) {
  GameObject* go = GameObject::Create("drifter");
  // Kept inactive so that the drift starts no moves of its own and the call below is the one under
  // test.
  go->SetActive(false);
  auto* drift = go->AddComponent<ObjectRandomMoving>();
  bool scaled = false;
  engine::Tweens::Scale(go, {2.f, 2.f, 2.f}, 1.f).OnComplete([&] { scaled = true; });
  drift->MoveToPoint({0.1f, 0.f, 0.f}, 0.5f);
  // 8 frames of 0.25 s make 2 s, twice the scale tween's length, so it would have completed had it
  // not been cancelled.
  StepFrames(8, 0.25f);
  EXPECT_FALSE(scaled);
  ExpectNear(go->transform()->localPosition(), {0.1f, 0.f, 0.f});
}

// ---- the metro

struct RecordingDoors : engine::Component, DoorsControllerBase {
  // Writes each door command to the same log as the controller's events, so their relative order
  // can be compared.
  void OpenRightSide() override { log->push_back("open"); }
  void CloseAll() override { log->push_back("close"); }
  std::vector<std::string>* log = nullptr;
};

class MetroTest : public testsupport::EngineTest {
 protected:
  // A track of waypoints at the given x with the given speeds, and a train at `trainX`.
  void Build(std::vector<std::pair<float, float>> xAndSpeed, float trainX) {
    track = GameObject::Create("track")->AddComponent<MetroWaypointManager>();
    for (auto [x, speed] : xAndSpeed) {
      GameObject* go = GameObject::Create("waypoint");
      go->transform()->SetPosition({x, 0.f, 0.f});
      auto* waypoint = go->AddComponent<MetroWaypoint>();
      waypoint->speed = speed;
      track->waypoints.emplace_back(waypoint);
    }
    GameObject* train = GameObject::Create("train");
    train->SetActive(false);
    train->transform()->SetPosition({trainX, 0.f, 0.f});
    // The doors are only parented under the train and not assigned to the controller, so they have
    // to be in place before the train wakes.
    GameObject* doors = GameObject::Create("doors", train->transform());
    doors->AddComponent<RecordingDoors>()->log = &calls();
    metro = train->AddComponent<MetroController>();
    metro->waypointManager = track;
    metro->doorsOpeningEvent += [this] { calls().push_back("opening event"); };
    metro->doorsClosingEvent += [this] { calls().push_back("closing event"); };
    train->SetActive(true);
  }
  float X() const { return metro->transform()->position().x; }

  MetroWaypointManager* track = nullptr;
  MetroController* metro = nullptr;
};

TEST_F(MetroTest, TheSpeedIsInterpolatedBetweenWaypointsAndScaledByTheTimeScale) {
  Build({{0.f, 0.2f}, {10.f, 0.6f}}, 5.f);
  struct Case {
    float timeScale;
    float step;
  };
  for (Case c : {Case{1.f, 0.4f}, Case{0.5f, 0.2f}, Case{0.f, 0.f}}) {
    // Back to the midpoint for each case, since the previous step moved the train and with it the
    // interpolated speed.
    metro->transform()->SetPosition({5.f, 0.f, 0.f});
    engine::Time::SetTimeScale(c.timeScale);
    Step(0.02f);
    EXPECT_NEAR(X() - 5.f, c.step, 1e-5f) << c.timeScale;
  }
  EXPECT_NEAR(track->GetCurrentSpeed(metro->transform()), 0.4f, 1e-5f);
}

TEST_F(MetroTest, PassingAWaypointMakesTheNextOneCurrentAndTheLastOneStaysTheTarget) {
  Build({{0.f, 1.f}, {2.f, 1.f}, {4.f, 1.f}}, 0.f);
  StepFrames(1);  // 1 from the first waypoint's neighbour: not yet closer than 1
  EXPECT_EQ(track->curWaypointId(), 1);
  // At 1 unit a frame the train is now at 3: it has passed the waypoint at 2 and is heading for
  // the last one.
  StepFrames(2);
  EXPECT_EQ(track->curWaypointId(), 2);
  EXPECT_EQ(track->prevWaypointId(), 1);
  EXPECT_TRUE(track->waypoints[1]->tracked);
  StepFrames(10);
  EXPECT_EQ(track->curWaypointId(), 2);
  EXPECT_FALSE(track->waypoints[2]->tracked);
  EXPECT_NEAR(X(), 4.f, 1e-5f);
}

// The gap between the two waypoints is zero, so a fraction of the way along it has no value; the
// second waypoint's speed, 0.25, is used instead. At that speed 3 units take 12 of the 20 frames.
TEST_F(MetroTest, CoincidentWaypointsDivideByNothing) {
  Build({{3.f, 0.5f}, {3.f, 0.25f}}, 0.f);
  EXPECT_EQ(track->GetCurrentSpeed(metro->transform()), 0.25f);
  StepFrames(20);
  ASSERT_TRUE(engine::math::Finite(metro->transform()->position()));
  EXPECT_NEAR(X(), 3.f, 1e-5f);
}

// Standing from the beginning does not count as having just stopped, so the doors get no open
// command.
TEST_F(MetroTest, AStandingTrainRaisesNoDoorEventUntilItsStateChanges) {
  Build({{0.f, 0.f}, {100.f, 0.f}}, 0.f);
  StepFrames(5);
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(metro->move);
  EXPECT_EQ(X(), 0.f);
}

TEST_F(MetroTest, ThePushStartsAStandingTrainThatClosesItsDoorsAndOpensThemWhenItStops) {
  Build({{0.f, 0.f}, {100.f, 0.f}}, 0.f);
  // One frame first, so that the train has started and is standing before it is pushed.
  Step();
  metro->MoveNext();
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Metro go"));
  std::vector<float> steps;
  int openedAtFrame = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    float before = X();
    Step();
    steps.push_back(X() - before);
    // Keeps the first frame that ends with the opening event; the loop runs on to 30 so that a
    // repeated door event would show in the log.
    if (openedAtFrame == 0 && !calls().empty() && calls().back() == "opening event") openedAtFrame = frame;
  }
  // The push starts at 0.1 a frame and loses 0.005 each frame, so the 20th step is 0.1 - 19 *
  // 0.005 = 0.005.
  EXPECT_NEAR(steps[0], 0.1f, 1e-6f);
  EXPECT_NEAR(steps[1], 0.095f, 1e-6f);
  EXPECT_NEAR(steps[2], 0.09f, 1e-6f);
  // The push lasts 20 frames: the step of the 20th is down to the trigger (a float's width either way).
  EXPECT_GE(openedAtFrame, 20);
  EXPECT_LE(openedAtFrame, 21);
  // In both directions the doors are commanded before the matching event is raised.
  EXPECT_EQ(calls(), (std::vector<std::string>{"close", "closing event", "open", "opening event"}));
  EXPECT_EQ(metro->basicSpeed, 0.f);
}

}  // namespace
