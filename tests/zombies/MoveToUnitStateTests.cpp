// The dedicated server's follower: the body sits on the last synchronised agent pose every frame,
// and stays at its spawn pose until the AI has written one.

#include <gtest/gtest.h>

#include "platform/core/Transform.h"
#include "tests/zombies/ZombiesFixture.h"
#include "zombies/MoveToUnitState.h"

namespace {

class MoveToUnitStateTest : public zombietest::NetworkedTest {};

TEST_F(MoveToUnitStateTest, BodyFollowsTheSynchronisedPoseWithoutSmoothing) {
  zombietest::Peer server = StartServer();
  engine::GameObject* enemy = SpawnEnemy(server, {3.f, 0.f, 4.f});
  enemy->AddComponent<MoveToUnitState>();
  StepFrames(3);
  // Nothing written yet: the body keeps its spawn pose.
  EXPECT_EQ(enemy->transform()->position(), engine::Vector3(3.f, 0.f, 4.f));

  auto* state = enemy->GetComponent<UnitState>();
  const engine::Quaternion turned = engine::math::Euler(0.f, 90.f, 0.f);
  state->SetAgentPosition({10.f, 1.f, -2.f});
  state->SetAgentRotation(turned);
  Step();
  EXPECT_EQ(enemy->transform()->position(), engine::Vector3(10.f, 1.f, -2.f));
  EXPECT_LT(engine::math::Angle(enemy->transform()->forward(), engine::Vector3(1.f, 0.f, 0.f)), 0.01f);

  // Moved away by anything else (physics), it is back on the pose at the next frame.
  enemy->transform()->SetPosition({0.f, 0.f, 0.f});
  Step();
  EXPECT_EQ(enemy->transform()->position(), engine::Vector3(10.f, 1.f, -2.f));
}

}  // namespace
