/*
 * Applies one hit per table row to a freshly made body and compares the damage value it sends on
 * with the figure expected for that number of player avatars and for a body with or without a
 * unit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "match/GlobalParameterModifier.h"
#include "platform/core/GameObject.h"
#include "tests/match/PlayerAvatars.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/Damageable.h"

namespace {

// Damage receivers in a level whose co-op scaling exists, as the match makes it.
class DamageTest : public testsupport::EngineTest {
 protected:
  DamageTest() { GlobalParameterModifier::ActualModifiers(); }
  void SetPlayers(int count) {
    avatars.Set(count);
    StepFrames(4, 0.3f);
  }
  Damageable* Body(Damageable::UnitSide side, bool withUnit) { return unittest::MakeBody(side, withUnit, requests); }
  std::vector<DamageImpact> requests;
  testsupport::PlayerAvatars avatars;
};

TEST_F(DamageTest, ScalingByPlayerCount) {
  struct Case {
    int players;
    bool player;
    float value;
    float expected;
  };
  // With three players the same 10 becomes 12 on a player but about 6.67 on a unit; with one, a
  // player's 7.2 becomes 8 and a unit's stays 7.2.
  const Case cases[] = {
      {1, true, 10.f, 10.f}, {1, true, 7.2f, 8.f},          {1, false, 7.2f, 7.2f},
      {3, true, 10.f, 12.f}, {3, false, 10.f, 10.f / 1.5f},
  };
  for (const auto& c : cases) {
    SetPlayers(c.players);
    Damageable* body = Body(Damageable::UnitSide::Peoples, !c.player);
    EXPECT_EQ(body->IsPlayer(), c.player);
    // The vector is shared by the rows, so without this the size check would fail from the second
    // row on.
    requests.clear();
    body->ApplyDamage(c.value, false, "p1");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FLOAT_EQ(requests[0].DamageValue, c.expected) << c.players << " " << c.player;
  }
}

}  // namespace
