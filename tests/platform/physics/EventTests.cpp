/*
 * Steps a small physics scene frame by frame and compares the callback lines it produces, in
 * order, with an expected list. Listeners on the arena's ammo zone, on the floor and on objects
 * made in the test append to the shared list behind calls(), so a wrong order, a duplicate or a
 * missing callback fails the comparison. Nothing is delivered until Step or StepFrames runs, so
 * objects are placed first, then stepped, and the list is read last.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/platform/physics/PhysicsFixture.h"

using engine::GameObject;
using engine::LogType;
using engine::Rigidbody;
using engine::Vector3;
using physicstest::Listener;
using physicstest::PhysicsTest;
using Log = std::vector<std::string>;

namespace {

// The zone's listener is added before the test body runs, so it comes first among the zone's
// listeners. A test that adds more to the zone can rely on "zone" being heard before them.
class PhysicsEventTest : public PhysicsTest {
 protected:
  PhysicsEventTest() {
    arena = LoadArena();
    zone = Piece(arena, "AmmoZone")->gameObject();
    zone->AddComponent<Listener>(&calls(), "zone");
  }

  // A kinematic ball with a listener, at `position`.
  GameObject* Mover(const std::string& name, const Vector3& position) {
    GameObject* go = Ball(name, position, 0.3f);
    go->AddComponent<Rigidbody>()->SetIsKinematic(true);
    go->AddComponent<Listener>(&calls(), name);
    return go;
  }

  // Moves `go` from `from` to `to` in small steps, one frame each.
  void Walk(GameObject* go, const Vector3& from, const Vector3& to, int frames) {
    // The loop includes both ends, so it runs frames + 1 steps and finishes exactly on `to`.
    // `frames` must be above 0, as 0 would divide 0 by 0 and set a NaN position.
    for (int i = 0; i <= frames; ++i) {
      go->transform()->SetPosition(from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames)));
      Step(0.02f);
    }
  }

  engine::LevelObjects arena;
  GameObject* zone = nullptr;
};

// The ammo zone spans x -7.5 to -4.5 around z -3.
TEST_F(PhysicsEventTest, AMoverThroughATriggerEntersAndExitsOnceEach) {
  // The path starts 4.5 m west of the zone's edge at x -7.5 and ends 4.5 m east of its edge at
  // -4.5. At 120 frames over 12 m each step is 0.1 m, so the ball of radius 0.3 cannot jump across
  // the 3 m zone.
  GameObject* mover = Mover("Mover", Vector3(-12, 1, -3));
  Walk(mover, Vector3(-12, 1, -3), Vector3(0, 1, -3), 120);
  EXPECT_EQ(calls(), (Log{"zone enter Mover", "Mover enter AmmoZone", "zone exit Mover", "Mover exit AmmoZone"}));
}

TEST_F(PhysicsEventTest, AWalkingControllerTriggersToo) {
  engine::CharacterController* walker = Walker(Vector3(-12, 0, -3));
  // The label is lower case while the object is called "Walker", which tells the two sides apart
  // in the list: a line begins with the label of the hearer and ends with the name of the other
  // object.
  walker->gameObject()->AddComponent<Listener>(&calls(), "walker");
  for (int i = 0; i < 200; ++i) {
    walker->SimpleMove(Vector3(5, 0, 0));
    Step(0.02f);
  }
  EXPECT_GT(walker->transform()->position().x, 0.f);
  EXPECT_EQ(calls(), (Log{"zone enter Walker", "walker enter AmmoZone", "zone exit Walker", "walker exit AmmoZone"}));
}

TEST_F(PhysicsEventTest, StaticCollidersNeverTrigger) {
  // The box lies inside the zone, so a missing overlap cannot explain the silence. Neither side
  // has a Rigidbody or a controller.
  Box("Inside", Vector3(-6, 1, -3), Vector3(0.5f));
  StepFrames(10, 0.02f);
  EXPECT_TRUE(calls().empty());
}

TEST_F(PhysicsEventTest, PairsOfOneStepGoInTheOrderOfTheirColliders) {
  GameObject* first = Mover("First", Vector3(-12, 1, -3));
  GameObject* second = Mover("Second", Vector3(-12, 1, -5));
  // This step lets physics see both balls outside the zone, so the arrival in the next step is a
  // real change.
  Step(0.02f);
  // Both arrive in the same step, the later one first in the scene.
  second->transform()->SetPosition(Vector3(-6, 1, -2));
  first->transform()->SetPosition(Vector3(-6, 1, -4));
  Step(0.02f);
  // Second was moved before First, yet First's pair is told first and completely, both sides,
  // before Second's. The order follows the creation of the colliders, not the moves.
  EXPECT_EQ(calls(), (Log{"zone enter First", "First enter AmmoZone", "zone enter Second", "Second enter AmmoZone"}));
}

TEST_F(PhysicsEventTest, AColliderDisabledInsideLeavesWithoutAnExitAndEntersAgainWhenBack) {
  GameObject* mover = Mover("Mover", Vector3(-6, 1, -3));
  Step(0.02f);
  // The ball starts inside the zone, so the first step already reports an enter on both sides.
  // Those lines are dropped to leave just what disabling and enabling cause.
  calls().clear();
  mover->GetComponent<engine::Collider>()->SetEnabled(false);
  StepFrames(3, 0.02f);
  EXPECT_TRUE(calls().empty());
  mover->GetComponent<engine::Collider>()->SetEnabled(true);
  Step(0.02f);
  EXPECT_EQ(calls(), (Log{"zone enter Mover", "Mover enter AmmoZone"}));
}

// Stands in for a listener that fails in the middle of a delivery; the text of the exception is
// what the test looks for in the log.
struct Thrower : engine::Component, engine::ITriggerListener {
  void OnTriggerEnter(engine::Collider&) override { throw std::runtime_error("listener broke"); }
};

TEST_F(PhysicsEventTest, AFailingListenerIsLoggedAndTheOthersStillHear) {
  // The thrower sits between the listeners "zone" and "second" on one object. Hearing "second" and
  // then the mover therefore shows that delivery goes on past the exception, both on the same
  // object and to the other side.
  zone->AddComponent<Thrower>();
  zone->AddComponent<Listener>(&calls(), "second");
  Mover("Mover", Vector3(-6, 1, -3));
  Step(0.02f);
  EXPECT_TRUE(HasLog(LogType::Exception, "listener broke"));
  EXPECT_EQ(calls(), (Log{"zone enter Mover", "second enter Mover", "Mover enter AmmoZone"}));
}

TEST_F(PhysicsEventTest, DisabledListenersDoNotHear) {
  // This is the listener from the fixture's constructor, the one Listener on the zone. Switching
  // it off silences its own line and leaves the mover's side untouched.
  zone->GetComponent<Listener>()->SetEnabled(false);
  Mover("Mover", Vector3(-6, 1, -3));
  Step(0.02f);
  EXPECT_EQ(calls(), (Log{"Mover enter AmmoZone"}));
}

TEST_F(PhysicsEventTest, ABodyLandingTellsOneCollisionToBothSides) {
  Piece(arena, "FloorSouth")->gameObject()->AddComponent<Listener>(&calls(), "floor");
  // A 1 m box at height 2 has its underside at 1.5 m. Falling that far takes about 0.55 s and ends
  // near 5.4 m/s, well within the 2 s simulated and past the 3 m/s checked below.
  GameObject* box = Box("Box", Vector3(0, 2, -10), Vector3(1.f));
  box->AddComponent<Rigidbody>();
  auto* listener = box->AddComponent<Listener>(&calls(), "box");
  StepFrames(100, 0.02f);
  EXPECT_EQ(calls(), (Log{"floor collision Box", "box collision FloorSouth"}));
  ASSERT_FALSE(listener->last.contacts.empty());
  EXPECT_NEAR(listener->last.contacts[0].normal.y, 1.f, 1e-3f);  // from the floor towards the box
  EXPECT_LT(listener->last.relativeVelocity.y, -3.f);            // it was falling
  // The collision the box hears describes the other side, the floor, which has no body.
  EXPECT_EQ(listener->last.rigidbody, nullptr);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsEventTest, ABodysObjectHearsForTheCollidersBelowIt) {
  GameObject* body = GameObject::Create("Body");
  body->transform()->SetPosition(Vector3(-12, 1, -3));
  body->AddComponent<Rigidbody>()->SetIsKinematic(true);
  body->AddComponent<Listener>(&calls(), "body");
  // The collider is on the child while the Rigidbody and the listener are on the parent. The zone
  // is told the collider's object, "Hand", but the call reaches the listener on the body. The walk
  // ends inside the zone, so no exit follows.
  GameObject* hand = GameObject::Create("Hand", body->transform());
  hand->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
  Walk(body, Vector3(-12, 1, -3), Vector3(-6, 1, -3), 30);
  EXPECT_EQ(calls(), (Log{"zone enter Hand", "body enter AmmoZone"}));
}

TEST_F(PhysicsEventTest, EventsNameTheChildOfABodyThatWasTouched) {
  GameObject* crane = Crane(Vector3(0, 10, -8));
  crane->AddComponent<Listener>(&calls(), "crane");
  // A ball lands on the east triangle of Deck, a trigger sits on the north one of Roof.
  GameObject* ball = Ball("Ball", Vector3(2, 11, -8), 0.2f);
  ball->AddComponent<Rigidbody>();
  ball->AddComponent<Listener>(&calls(), "ball");
  GameObject* sensor = Box("Sensor", Vector3(4.5f, 10, -7.5f), Vector3(0.4f));
  sensor->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
  sensor->AddComponent<Listener>(&calls(), "sensor");
  StepFrames(50, 0.02f);
  // The sensor overlaps Roof from the start, so the enters come first. The ball has 0.8 m to fall,
  // about 0.4 s, and its collision comes later. The crane's listener hears for both children,
  // while the other sides are told the child and not "Crane".
  EXPECT_EQ(calls(), (Log{"crane enter Sensor", "sensor enter Roof", "crane collision Ball", "ball collision Deck"}));
}

TEST_F(PhysicsEventTest, WhatAListenerDestroysIsNotToldAboutLater) {
  // On the zone, after its own listener: a destroyer, then one more listener ("beside").
  struct Case {
    bool destroysTheMover;  // else the listener beside it
    Log heard;
  } cases[] = {
      // The listener beside it hears nothing; the mover still hears.
      {false, {"zone enter Mover", "Mover enter AmmoZone"}},
      // With the other side gone, neither the zone's later listener nor the other side hears.
      {true, {"zone enter Mover"}},
  };
  for (const Case& c : cases) {
    calls().clear();
    // Components are told in the order they were added, so the destroyer must go in before
    // "beside" to act ahead of it.
    auto* destroyer = zone->AddComponent<physicstest::Destroyer>();
    auto* beside = zone->AddComponent<Listener>(&calls(), "beside");
    GameObject* mover = Mover("Mover", Vector3(-6, 1, -3));
    destroyer->victim = c.destroysTheMover ? static_cast<engine::Object*>(mover) : beside;
    // The step destroys one of these two, after which its raw pointer must not be used. The
    // references are taken while both still exist.
    engine::Ref<engine::Object> besideAlive(beside), moverAlive(mover);
    Step(0.02f);
    EXPECT_EQ(calls(), c.heard) << c.destroysTheMover;
    // The zone is shared by both rounds, so this round's additions must go, or the next round
    // would have a second destroyer and listener on it.
    engine::DestroyImmediate(destroyer);
    engine::DestroyImmediate(besideAlive.get());
    engine::DestroyImmediate(moverAlive.get());
    Step(0.02f);
  }
}

TEST_F(PhysicsEventTest, ABodyDestroyedByItsCollidersListenerIsNotToldAboutTheCollision) {
  Piece(arena, "FloorSouth")->gameObject()->AddComponent<Listener>(&calls(), "floor");
  GameObject* body = GameObject::Create("Body");
  body->transform()->SetPosition(Vector3(0, 2, -10));
  body->AddComponent<Rigidbody>();
  body->AddComponent<Listener>(&calls(), "body");
  GameObject* shell = GameObject::Create("Shell", body->transform());
  shell->AddComponent<engine::BoxCollider>();
  // Told before the body's listener, it destroys the body (and with it its own object).
  shell->AddComponent<physicstest::Destroyer>(body);
  // Turns false once the body is destroyed, which the raw pointer could not show.
  engine::Ref<GameObject> alive(body);
  StepFrames(100, 0.02f);
  EXPECT_FALSE(alive);
  // The floor is told first and names the collider's object. Then the shell's destroyer removes
  // the parent, so the line "body collision FloorSouth" must not appear.
  EXPECT_EQ(calls(), (Log{"floor collision Shell"}));
}

TEST_F(PhysicsEventTest, KinematicBodiesDoNotCollideWithStaticOnes) {
  // At height 0.5 with radius 0.3 the ball clears the floor by 0.2 m, so the crate is the thing it
  // passes through. The mover carries a listener, so a reported collision would show up in the
  // list.
  GameObject* mover = Mover("Mover", Vector3(6, 0.5f, -8));
  Walk(mover, Vector3(6, 0.5f, -8), Vector3(6, 0.5f, -6), 20);  // through the crate
  EXPECT_TRUE(calls().empty());
}

}  // namespace
