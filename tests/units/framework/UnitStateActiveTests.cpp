// The `active` flag as the frames read it follows the synchronised one through the ways a state
// comes to have a value without its setter: a clone of a state in play, and a client's copy
// made from the spawn message of a unit already in play.

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/units/framework/UnitStateFixture.h"
#include "units/framework/UnitState.h"

namespace {

using unitframeworktest::Peer;
using UniUnit::UnitState;

using UnitStateActiveTest = unitstatetest::NetworkedStateTest;

TEST_F(UnitStateActiveTest, ACloneOfAStateInPlayIsInPlay) {
  [[maybe_unused]] Peer server = StartServer();
  engine::GameObject* body = SpawnBody(server);
  UnitState* state = body->GetComponent<UnitState>();
  state->SetActive(true);
  engine::GameObject* clone = engine::Instantiate(body);
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->GetComponent<UnitState>()->active());
  state->SetActive(false);
  EXPECT_FALSE(state->active());
  EXPECT_TRUE(clone->GetComponent<UnitState>()->active());
}

TEST_F(UnitStateActiveTest, AClientJoiningAUnitInPlayReadsItInPlay) {
  Peer server = StartServer();
  engine::GameObject* body = SpawnBody(server);
  body->GetComponent<UnitState>()->SetActive(true);
  StepFrames(2);
  Peer client = StartClient(server, "late");
  StepFrames(3);
  UnitState* copy = client.Copy<UnitState>(*body);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->active());
}

}  // namespace
