// The evacuation helicopter: the server steps its flight, every client flies its own copy from the
// synchronised step, and the step travels as one packed integer behind the dirty mask.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "match/EvacuationHelicopter.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/io/NetworkWriter.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/net/LoopbackPeers.h"

namespace {

using engine::Vector3;

class HelicopterTest : public testsupport::EngineTest {
 protected:
  HelicopterTest() {
    engine::Debug::SetConsoleOutput(false);
    helicopterTemplate = peers.AddSpawnTemplate("Helicopter");
    helicopterTemplate->AddComponent<EvacuationHelicopter>();
    // The rotors are children of the template, so a spawned copy brings its own pair.
    for (const char* rotor : {"RotorMain", "RotorTail"})
      engine::GameObject::Create(rotor, helicopterTemplate->transform());
  }
  // Looks the rotors up below the given helicopter, so that a peer turns the children of its own
  // copy. It must run on each copy before its rotors are checked.
  static void WireRotors(EvacuationHelicopter* helicopter) {
    helicopter->RotorMain = helicopter->transform()->Find("RotorMain");
    helicopter->RotorTail = helicopter->transform()->Find("RotorTail");
  }
  EvacuationHelicopter* SpawnOnServer(const Vector3& at) {
    // The server has to be running before the helicopter is spawned through it.
    peers.StartServer();
    auto* helicopter = peers.Spawn(helicopterTemplate, at)->GetComponent<EvacuationHelicopter>();
    WireRotors(helicopter);
    return helicopter;
  }
  EvacuationHelicopter* ConnectClient() {
    engine::NetworkManager* client = peers.StartClient("client");
    EvacuationHelicopter* copy = nullptr;
    // The lambda stores the copy and returns it as the condition, so the wait ends once the copy
    // exists or after 60 steps. A failed EXPECT does not leave the function, hence the null check
    // below; callers assert on the result.
    EXPECT_TRUE(
        StepUntil([&] { return (copy = testsupport::LoopbackPeers::FindCopy<EvacuationHelicopter>(client)); }, 60));
    if (copy != nullptr) WireRotors(copy);
    return copy;
  }
  // Frames of 1/60 s: the lift's targets sit 10 x dt above their heights.
  void Run(float seconds) { StepFrames(static_cast<int>(seconds * 60.f + 0.5f), kFrame); }
  static constexpr float kFrame = 1.f / 60.f;
  // 10 / 60 is about 0.167, so the lifts are expected to end near 1.167 and 5.167.
  static constexpr float kAbove = 10.f * kFrame;

  testsupport::LoopbackPeers peers;
  engine::GameObject* helicopterTemplate = nullptr;
};

TEST_F(HelicopterTest, EveryPeerFliesTheStepsTheServerSets) {
  const Vector3 start(10.f, 0.f, 20.f);
  EvacuationHelicopter* helicopter = SpawnOnServer(start);
  EvacuationHelicopter* copy = ConnectClient();
  ASSERT_NE(copy, nullptr);
  copy->transform()->SetPosition(start);  // where the client's scene placed its copy
  Run(1.f);
  EXPECT_EQ(copy->EvacuationState(), 0);
  EXPECT_EQ(copy->transform()->position(), start) << "state 0 does nothing";
  EXPECT_EQ(copy->RotateVelocity(), 0.f);

  helicopter->StartStateOne();
  Run(2.f);
  for (EvacuationHelicopter* peer : {helicopter, copy}) {
    SCOPED_TRACE(peer == copy ? "client" : "server");
    EXPECT_EQ(peer->EvacuationState(), 1);
    // Speed grows by about 1.7 per frame, so the tolerance of 10 allows the client to learn of the
    // step a few frames after the server.
    EXPECT_NEAR(peer->RotateVelocity(), 200.f, 10.f) << "100 degrees per second, each second";
    EXPECT_NE(peer->RotorMain->localRotation(), engine::math::Identity()) << "the main rotor turns";
    EXPECT_NE(peer->RotorTail->localRotation(), engine::math::Identity()) << "the tail rotor turns";
    EXPECT_EQ(peer->transform()->position(), start) << "state 1 only spins the rotors";
  }

  helicopter->StartNextState();
  // Climbing about 1.17 units is over well within 3 s, which is why both peers can be held to a
  // tight tolerance.
  Run(3.f);
  for (EvacuationHelicopter* peer : {helicopter, copy}) {
    SCOPED_TRACE(peer == copy ? "client" : "server");
    EXPECT_EQ(peer->EvacuationState(), 2);
    EXPECT_NEAR(peer->transform()->position().y, 1.f + kAbove, 1e-3f) << "state 2 lifts to about 1 unit";
    EXPECT_NEAR(peer->transform()->position().x, start.x, 1e-3f);
  }
  helicopter->StartNextState();
  Run(2.f);
  // State 2 ended near 1.167, and 2 s at 1 unit per second add 2. The tolerance of 0.05 equals
  // three frames of climb, room for the step to reach the client.
  EXPECT_NEAR(copy->transform()->position().y, 3.f + kAbove, 0.05f) << "1 unit per second towards about 5";
  // About 2 units of climb remain, so 3 s bring both peers to the target with a second to spare.
  Run(3.f);
  for (EvacuationHelicopter* peer : {helicopter, copy}) {
    SCOPED_TRACE(peer == copy ? "client" : "server");
    EXPECT_EQ(peer->EvacuationState(), 3);
    EXPECT_NEAR(peer->transform()->position().y, 5.f + kAbove, 1e-3f);
  }

  helicopter->StartNextState();
  Run(4.f);
  for (EvacuationHelicopter* peer : {helicopter, copy}) {
    SCOPED_TRACE(peer == copy ? "client" : "server");
    EXPECT_EQ(peer->EvacuationState(), 4);
    // Measured from the height where state 3 ended, so that only the flight of state 4 counts: 4 s
    // at 5 units per second give 20 units, and 4 s of tilting give 2 degrees.
    const Vector3 moved = peer->transform()->position() - (start + Vector3(0.f, 5.f + kAbove, 0.f));
    EXPECT_NEAR(glm::length(moved), 20.f, 0.5f) << "5 units per second";
    EXPECT_LT(moved.z, -19.f) << "away from its forward";
    EXPECT_NEAR(engine::math::Angle(peer->transform()->forward(), engine::math::Forward()), 2.f, 0.1f)
        << "tilting half a degree per second";
  }
  // The rotors have been speeding up for 14 s since state 1, which would give 1400 without the
  // limit.
  EXPECT_NEAR(helicopter->RotateVelocity(), 1000.f, 1e-3f) << "the rotors top out at 1000 degrees per second";
}

TEST_F(HelicopterTest, ALateClientGetsTheStepAndAClientCannotSetOne) {
  EvacuationHelicopter* helicopter = SpawnOnServer(Vector3(0.f));
  helicopter->StartStateOne();
  helicopter->StartNextState();
  // Three calls bring the state to 3 before a client exists, so the copy can learn it only from
  // the data sent when it joins.
  helicopter->StartNextState();
  Run(0.5f);
  EvacuationHelicopter* copy = ConnectClient();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->EvacuationState(), 3);

  copy->StartNextState();
  copy->StartStateOne();
  Run(0.5f);
  EXPECT_EQ(copy->EvacuationState(), 3) << "the client's copy follows the server only";
  EXPECT_EQ(helicopter->EvacuationState(), 3);
  // Both calls on the client's copy must be refused, each with its own warning.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "on a client is ignored"), 2);
}

TEST_F(HelicopterTest, TheStepTravelsPackedBehindTheMask) {
  // The first write for a new peer holds the step alone, while an update puts the mask byte 0x01
  // before it. The step is packed seven bits to a byte, lowest first: 200 is 72 + 128, so it
  // becomes 0x48 with the continuation bit, 0xC8, and then 0x01. The last row also shows that the
  // count runs on past the flight's last step.
  struct Case {
    int steps;  // StartNextState calls after StartStateOne
    std::vector<std::uint8_t> initial;
    std::vector<std::uint8_t> update;
  } cases[] = {
      {0, {0x01}, {0x01, 0x01}},
      {3, {0x04}, {0x01, 0x04}},
      {199, {0xC8, 0x01}, {0x01, 0xC8, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    auto* go = engine::GameObject::Create("Offline");
    auto* helicopter = go->AddComponent<EvacuationHelicopter>();
    // A helicopter that was never spawned accepts the step calls, so the bytes can be checked
    // without starting a peer.
    helicopter->StartStateOne();
    for (int i = 0; i < c.steps; ++i) helicopter->StartNextState();
    engine::NetworkWriter initial;
    EXPECT_TRUE(helicopter->OnSerialize(initial, true));
    EXPECT_EQ(std::vector<std::uint8_t>(initial.data().begin(), initial.data().end()), c.initial);
    // Written after the initial data from the same object: the initial write must not clear the
    // mask, or this update would have no step to carry.
    engine::NetworkWriter update;
    EXPECT_TRUE(helicopter->OnSerialize(update, false));
    EXPECT_EQ(std::vector<std::uint8_t>(update.data().begin(), update.data().end()), c.update);
    engine::DestroyImmediate(go);
  }
}

}  // namespace
