/*
 * Walks the first-person view mover along short paths of points and checks where it stands, where
 * it faces, which look limits hold and in which order the points' events fire. At a point the rig
 * turns to the point's heading and stays for its time, then travels to the next point unless the
 * point is marked as a stop. Each point writes its events to calls(), and Take() hands over what
 * is new since the last look. MoveNext() releases a stopped rig or cuts into a running travel.
 * Step counts are chosen to land just past the end of a stay or a travel.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/ObjectPathPoint.h"
#include "platform/core/GameObject.h"
#include "platform/tween/TweenWorld.h"
#include "player/FPSPlayerViewMover.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using Lines = std::vector<std::string>;

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* when) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << when;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << when;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << when;
}

// Brings the heading into -180 to 180, so that 340 reads as -20 and headings on either side of
// zero can be compared directly.
float Heading(const engine::Transform* t) { return std::remainder(t->eulerAngles().y, 360.f); }

class ViewMoverTest : public testsupport::EngineTest {
 protected:
  ViewMoverTest() {
    path = GameObject::Create("Path");
    // Off the origin, so world and local positions of the points differ and a mix-up of the two
    // would show.
    path->transform()->SetPosition(Vector3(100.f, 0.f, 0.f));
    engine::TweenWorld::Instance();  // stepping from the first frame on, like in a running game
    Step();                          // past the engine's first frame, which has no time
  }

  // A point of the path, at a local position under the path's object, facing `heading`.
  ObjectPathPoint* Point(const std::string& name, Vector3 local, float heading = 0.f) {
    GameObject* go = GameObject::Create(name, path->transform());
    go->transform()->SetLocalPosition(local);
    go->transform()->SetEulerAngles(Vector3(0.f, heading, 0.f));
    auto* point = go->AddComponent<ObjectPathPoint>();
    point->mainEvents.stayEvent += [this, name] { calls().push_back("stay " + name); };
    point->mainEvents.startMoveEvent += [this, name] { calls().push_back("go " + name); };
    // This one fires on the point that was left, when the rig arrives at the next: "left A" comes
    // just before "stay B".
    point->mainEvents.endMoveEvent += [this, name] { calls().push_back("left " + name); };
    return point;
  }
  FPSPlayerViewMover* Rig(ObjectPathPoint* start) {
    GameObject* go = GameObject::Create("Rig");
    // The start point has to be set before the rig wakes, so the object stays inactive until then.
    go->SetActive(false);
    auto* mover = go->AddComponent<FPSPlayerViewMover>();
    mover->isPlayer = true;
    mover->startPoint = start;
    go->SetActive(true);
    return mover;
  }
  // Empties the record as it is read, so each check sees only the events since the one before.
  Lines Take() {
    Lines lines = calls();
    calls().clear();
    return lines;
  }
  struct Limits {
    float minX, maxX, minY, maxY;
  };
  static void ExpectLimits(const FPSPlayerViewMover& mover, Limits expected, const char* when) {
    EXPECT_FLOAT_EQ(mover.minX(), expected.minX) << when;
    EXPECT_FLOAT_EQ(mover.maxX(), expected.maxX) << when;
    EXPECT_FLOAT_EQ(mover.minY(), expected.minY) << when;
    EXPECT_FLOAT_EQ(mover.maxY(), expected.maxY) << when;
  }

  GameObject* path = nullptr;
};

TEST_F(ViewMoverTest, ThePathPointDefaultsLimitNothing) {
  EXPECT_EQ(FPSPlayerViewMover::instance(), nullptr);
  // With no rig in the scene the static accessors still answer, with the same widest limits.
  EXPECT_FLOAT_EQ(FPSPlayerViewMover::minXAngle(), -85.f);
  EXPECT_FLOAT_EQ(FPSPlayerViewMover::maxYAngle(), 180.f);

  FPSPlayerViewMover* rig = Rig(Point("A", Vector3(0.f)));
  Step();
  ASSERT_EQ(FPSPlayerViewMover::instance(), rig);
  ExpectLimits(*rig, {-85.f, 85.f, -180.f, 180.f}, "at a default point");
  EXPECT_FLOAT_EQ(FPSPlayerViewMover::minXAngle(), -85.f);
  EXPECT_FLOAT_EQ(FPSPlayerViewMover::maxXAngle(), 85.f);
  EXPECT_FLOAT_EQ(FPSPlayerViewMover::minYAngle(), -180.f);
  EXPECT_FLOAT_EQ(FPSPlayerViewMover::maxYAngle(), 180.f);
}

TEST_F(ViewMoverTest, TheRigStaysTravelsWithTheTravelLimitsAndHaltsAtAStoppingPointUntilToldToGoOn) {
  ObjectPathPoint* a = Point("A", Vector3(0.f, 0.f, 0.f));
  ObjectPathPoint* b = Point("B", Vector3(0.f, 0.f, 10.f), 90.f);
  ObjectPathPoint* c = Point("C", Vector3(10.f, 0.f, 10.f));
  a->nextPoint = b;
  b->nextPoint = c;
  a->timeToStay = 0.5f;
  a->timeToMoveToNextPoint = 1.f;
  // The numbers are a centre and a full width for y, then the same for x. Here y is 30 ± 30, so 0
  // to 60, and x is 10 ± 20, so -10 to 30. The travel limits below give y from -45 to 45 and x
  // from -10 to 10.
  a->cameraAngleLimitsWhenStay = {30.f, 60.f, 10.f, 40.f};
  a->cameraAngleLimitsWhenMoving = {0.f, 90.f, 0.f, 20.f};
  b->stop = true;
  b->cameraAngleLimitsWhenStay = {90.f, 180.f, -10.f, 20.f};
  b->timeToMoveToNextPoint = 2.f;

  FPSPlayerViewMover* rig = Rig(a);
  engine::Transform* t = rig->transform();
  Step(0.1f);
  ExpectNear(t->position(), Vector3(100.f, 0.f, 0.f), "on the start point");
  EXPECT_EQ(Take(), (Lines{"stay A"}));
  ExpectLimits(*rig, {-10.f, 30.f, 0.f, 60.f}, "staying at A");

  // 0.6 s after the start: the stay of 0.5 s is over and the travel has begun.
  StepFrames(5, 0.1f);
  EXPECT_EQ(Take(), (Lines{"go A"}));
  // The rig now hangs under the path's object, so its local position is measured along the path.
  EXPECT_EQ(t->parent(), path->transform());
  ExpectLimits(*rig, {-10.f, 10.f, -45.f, 45.f}, "travelling from A");
  StepFrames(5, 0.1f);
  EXPECT_NEAR(t->localPosition().z, 5.f, 1.f) << "half way";

  StepFrames(6, 0.1f);
  // B is a stopping point, so the arrival raises no "stay B" yet, although its stay limits already
  // hold.
  EXPECT_EQ(Take(), (Lines{"left A"}));
  EXPECT_EQ(rig->currentPoint(), b);
  ExpectNear(t->position(), Vector3(100.f, 0.f, 10.f), "on B");
  ExpectLimits(*rig, {-20.f, 0.f, 0.f, 180.f}, "stopped at B");
  StepFrames(20, 0.1f);
  EXPECT_EQ(Take(), Lines{}) << "a stopping point holds the rig";
  EXPECT_NEAR(Heading(t), 90.f, 1e-3f) << "turned to B within its second";

  rig->MoveNext();
  Step(0.1f);
  // 2.6 s with the step before, enough for the two seconds of travel from B to C.
  StepFrames(25, 0.1f);
  EXPECT_EQ(Take(), (Lines{"stay B", "go B", "left B", "stay C"}));
  ExpectNear(t->position(), Vector3(110.f, 0.f, 10.f), "on C");
  EXPECT_EQ(rig->currentPoint(), c);
}

TEST_F(ViewMoverTest, APointWithANextPointTurnsInASecondAndTheLastPointInATenth) {
  struct Case {
    const char* what;
    bool hasNext;
    int halfTurnFrames;  // of 0.05 s, the first one starting the rig
  };
  // Ten frames of 0.05 s are half of a second, and one frame is half of a tenth.
  const Case cases[] = {{"a point with a next point", true, 10}, {"the last point", false, 1}};
  for (const Case& c : cases) {
    ObjectPathPoint* p = Point(c.what, Vector3(0.f), 60.f);
    // Holds the rig at the point, so that no travel mixes with the turn.
    p->stop = true;
    if (c.hasNext) p->nextPoint = Point("next", Vector3(1.f));
    FPSPlayerViewMover* rig = Rig(p);
    StepFrames(c.halfTurnFrames, 0.05f);
    EXPECT_NEAR(Heading(rig->transform()), 30.f, 1.f) << c.what << ": half way, eased symmetrically";
    StepFrames(c.halfTurnFrames, 0.05f);
    EXPECT_NEAR(Heading(rig->transform()), 60.f, 1e-3f) << c.what;
    engine::Destroy(rig->gameObject());
    Step();
  }
}

TEST_F(ViewMoverTest, TheTurnTakesTheShortWayRound) {
  ObjectPathPoint* p = Point("A", Vector3(0.f), -20.f);
  p->stop = true;
  p->nextPoint = Point("B", Vector3(1.f));
  FPSPlayerViewMover* rig = Rig(p);
  // Set before the first step, so the turn starts from 20 degrees. The short way to -20 passes 0
  // at half time; the long way would be at 180 there.
  rig->transform()->SetEulerAngles(Vector3(0.f, 20.f, 0.f));
  StepFrames(10, 0.05f);
  EXPECT_NEAR(Heading(rig->transform()), 0.f, 1.f);
}

TEST_F(ViewMoverTest, MovingOnDuringATravelStopsWhereTheRigIsTurnsBackStaysAndTravelsOnFromThere) {
  ObjectPathPoint* a = Point("A", Vector3(0.f), 45.f);
  ObjectPathPoint* b = Point("B", Vector3(0.f, 0.f, 10.f));
  a->nextPoint = b;
  a->timeToStay = 1.f;
  a->timeToMoveToNextPoint = 2.f;
  FPSPlayerViewMover* rig = Rig(a);
  engine::Transform* t = rig->transform();
  // 1.1 s end the stay of one second, and the next second covers about half of the travel of two.
  // The bounds on cutAt are loose, since they only make sure that the rig is under way.
  StepFrames(11, 0.1f);
  StepFrames(10, 0.1f);
  EXPECT_EQ(Take(), (Lines{"stay A", "go A"}));
  const float cutAt = t->localPosition().z;
  ASSERT_GT(cutAt, 3.f);
  ASSERT_LT(cutAt, 7.f);

  rig->MoveNext();
  EXPECT_EQ(Take(), (Lines{"stay A"})) << "it stays again at the departed point";
  EXPECT_EQ(rig->currentPoint(), a);
  // Half of the new stay. The rig has to stand still here; a travel tween left running would carry
  // it on towards B.
  StepFrames(5, 0.1f);
  EXPECT_NEAR(t->localPosition().z, cutAt, 1e-4f) << "the travel tween was cancelled where the rig was";
  StepFrames(6, 0.1f);
  EXPECT_EQ(Take(), (Lines{"go A"}));
  // A little more than a whole travel time, so the rig arrives although it set out from the middle
  // of the way.
  StepFrames(21, 0.1f);
  EXPECT_EQ(Take(), (Lines{"left A", "stay B"}));
  ExpectNear(t->localPosition(), Vector3(0.f, 0.f, 10.f), "on B after all");
  EXPECT_EQ(rig->currentPoint(), b);
}

TEST_F(ViewMoverTest, ASceneEventThatStopsTheRigOnItsWayLeavesOnlyTheNewWalk) {
  ObjectPathPoint* a = Point("A", Vector3(0.f));
  ObjectPathPoint* b = Point("B", Vector3(0.f, 0.f, 10.f));
  a->nextPoint = b;
  a->timeToStay = 0.2f;
  a->cameraAngleLimitsWhenMoving = {0.f, 90.f, 0.f, 20.f};
  FPSPlayerViewMover* rig = nullptr;
  bool once = false;
  a->mainEvents.startMoveEvent += [&] {
    // The exchange lets the handler act only the first time, so it cannot keep restarting the
    // walk. The rig is captured by reference, because it is assigned only after the handler is
    // added.
    if (!std::exchange(once, true)) rig->MoveNext(true);
  };
  rig = Rig(a);
  StepFrames(40, 0.1f);
  EXPECT_EQ(Take(), (Lines{"stay A", "go A"})) << "no travel and no arrival";
  ExpectNear(rig->transform()->position(), Vector3(100.f, 0.f, 0.f), "still on A");
  EXPECT_EQ(rig->currentPoint(), a);
  ExpectLimits(*rig, {-85.f, 85.f, -180.f, 180.f}, "A's stay limits, not its travel limits");
}

TEST_F(ViewMoverTest, BadTimesOfAPointAreLoggedAndTakenAsZero) {
  ObjectPathPoint* a = Point("A", Vector3(0.f));
  ObjectPathPoint* b = Point("B", Vector3(0.f, 0.f, 4.f));
  a->nextPoint = b;
  // One time is not a number and the other is negative; both have to end up as zero.
  a->timeToStay = std::nanf("");
  a->timeToMoveToNextPoint = -3.f;
  FPSPlayerViewMover* rig = Rig(a);
  // Half a second is enough for the whole way only because neither time delays it.
  StepFrames(5, 0.1f);
  EXPECT_EQ(Take(), (Lines{"stay A", "go A", "left A", "stay B"}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "point A has stay time"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "point A has travel time"));
  ExpectNear(rig->transform()->localPosition(), Vector3(0.f, 0.f, 4.f), "on B");
}

}  // namespace
