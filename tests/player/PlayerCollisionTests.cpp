// An enemy's body pushes the local player out of its footprint, and nothing else.

#include <gtest/gtest.h>

#include <cmath>

#include "foundations/Role.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "player/LocalPlayer.h"
#include "player/PlayerCollision.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

// The enemy stays at the origin, so the player's position is also its offset from the enemy, and
// the distances in the tests can be read straight from the coordinates.
class PlayerCollisionTest : public testsupport::EngineTest {
 protected:
  PlayerCollisionTest() {
    auto* enemy = engine::GameObject::Create("enemy");
    // The distances below hold for this scale; with another one the expected limits would have to
    // be worked out again.
    enemy->transform()->SetLocalScale({2.f, 2.f, 2.f});
    unit = enemy->AddComponent<unittest::TestUnit>();
    unit->active = true;
    collision = enemy->AddComponent<PlayerCollision>();

    auto* player = engine::GameObject::Create("player");
    player->AddComponent<engine::CharacterController>();
    player->AddComponent<LocalPlayer>();
    playerTransform = player->transform();
  }
  // The role is set for the whole process, so the server test would otherwise leak its role into
  // the tests that follow.
  ~PlayerCollisionTest() override { Role::Reset(); }

  // Where the player stands after one frame that began at `offset` from the enemy.
  engine::Vector3 MovedFrom(engine::Vector3 offset) {
    playerTransform->SetPosition(offset);
    Step(kFrame);
    return playerTransform->position();
  }
  // Leaves out y, so a change of height during the frame does not count as a push.
  static float Horizontal(engine::Vector3 a, engine::Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

  static constexpr float kFrame = 1.f / 60.f;
  unittest::TestUnit* unit = nullptr;
  PlayerCollision* collision = nullptr;
  engine::Transform* playerTransform = nullptr;
};

TEST_F(PlayerCollisionTest, OnlyAPlayerInsideTheFootprintIsPushedHeightUpToFourAndAHalfIgnored) {
  Step();  // starts: the enemy finds its unit
  struct Case {
    const char* what;
    engine::Vector3 offset;
    bool pushed;
  };
  // The limit is a squared distance of 4.84, that is 2.2 units. Height adds only its part beyond
  // 4.5: at 6 above, 6 - 4.5 = 1.5 adds 2.25, so 1 beside gives 3.25 and is pushed, while 1.7
  // beside gives 5.14 and is not.
  const Case cases[] = {
      {"2 beside (4 below 4.84)", {2.f, 0.f, 0.f}, true},
      {"2.3 beside (5.29)", {2.3f, 0.f, 0.f}, false},
      {"4 above", {0.f, 4.f, 2.f}, true},
      {"4 below", {2.f, -4.f, 0.f}, true},
      {"6 above and 1 beside (1 + 1.5^2)", {1.f, 6.f, 0.f}, true},
      {"6 above and 1.7 beside (2.89 + 1.5^2)", {1.7f, 6.f, 0.f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Vector3 after = MovedFrom(c.offset);
    if (c.pushed) {
      EXPECT_GT(Horizontal(after, c.offset), 1e-3f);
      EXPECT_GT(std::hypot(after.x, after.z), std::hypot(c.offset.x, c.offset.z)) << "away from the centre";
    } else {
      EXPECT_LT(Horizontal(after, c.offset), 1e-5f);
    }
  }
}

TEST_F(PlayerCollisionTest, ThePushGrowsWithTheDistanceFromTheCentre) {
  Step();
  struct Case {
    float distance;
    float speed;
  };
  // The speed is 20 per unit of distance, so one frame of 1/60 s moves the player about 0.333 from
  // distance 1 and about 0.667 from distance 2.
  for (const Case& c : {Case{1.f, 20.f}, Case{2.f, 40.f}}) {
    SCOPED_TRACE(c.distance);
    engine::Vector3 start{0.f, 0.f, c.distance};
    EXPECT_NEAR(Horizontal(MovedFrom(start), start), c.speed * kFrame, 1e-3f);
  }
}

TEST_F(PlayerCollisionTest, ADeadEnemyAndTheDedicatedServerPushNobody) {
  Step();
  unit->active = false;
  EXPECT_LT(Horizontal(MovedFrom({1.f, 0.f, 0.f}), {1.f, 0.f, 0.f}), 1e-5f);

  // The unit is made active again so that the server role alone can account for the missing push.
  unit->active = true;
  Role::SetProcess(Role::Process::DedicatedServer);
  // The component reacts to the role during a frame and switches itself off, which is why the step
  // precedes the check.
  Step();
  EXPECT_FALSE(collision->enabled());
  EXPECT_LT(Horizontal(MovedFrom({1.f, 0.f, 0.f}), {1.f, 0.f, 0.f}), 1e-5f);
}

}  // namespace
