/*
 * Checks how the match's coefficients follow the number of player avatars, and how soon a change
 * of that number is noticed. The tests set the avatar count through the fixture, step simulated
 * frames and then read the one current modifier. Simulated time has to pass between a change and
 * its check, because the modifier keeps its old count until the next refresh.
 */
#include <gtest/gtest.h>

#include "match/GlobalParameterModifier.h"
#include "platform/core/GameObject.h"
#include "tests/match/PlayerAvatars.h"
#include "tests/support/EngineFixture.h"

namespace {

class ScalingTest : public testsupport::EngineTest {
 protected:
  void SetPlayers(int count) { avatars.Set(count); }
  testsupport::PlayerAvatars avatars;
};

TEST_F(ScalingTest, CoefficientsByPlayerCount) {
  struct Case {
    int avatars;
    int players;
    float maxActive;
    float toMob;
    float toPlayer;
  };
  // The rows run one after another in the same scene, so the closing row proves that the values
  // come back down after eight players. No avatar at all counts as one player.
  const Case cases[] = {
      {0, 1, 1.0f, 1.0f, 1.0f},       {1, 1, 1.0f, 1.0f, 1.0f},        {2, 2, 1.3f, 0.8f, 1.1f},
      {3, 3, 1.5f, 1.f / 1.5f, 1.2f}, {8, 8, 1.7f, 1.f / 2.75f, 1.7f}, {1, 1, 1.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SetPlayers(c.avatars);
    StepFrames(4, 0.3f);  // past the refresh interval (a frame counts at most 1/3 s)
    GlobalParameterModifier* m = GlobalParameterModifier::ActualModifiers();
    EXPECT_EQ(m->PlayersCount(), c.players) << c.avatars;
    EXPECT_FLOAT_EQ(m->MaxActiveMobsCoefficient(), c.maxActive) << c.avatars;
    EXPECT_FLOAT_EQ(m->ToMobDamageCoefficient(), c.toMob) << c.avatars;
    EXPECT_FLOAT_EQ(m->ToPlayerDamageCoefficient(), c.toPlayer) << c.avatars;
  }
  EXPECT_EQ(engine::GameObject::Find("[GlobalParameterModifier]"),
            GlobalParameterModifier::ActualModifiers()->gameObject());
}

TEST_F(ScalingTest, RefreshesAtMostOnceASecond) {
  Step();
  EXPECT_EQ(GlobalParameterModifier::ActualModifiers()->PlayersCount(), 1);
  SetPlayers(2);
  StepFrames(3, 0.3f);
  EXPECT_EQ(GlobalParameterModifier::ActualModifiers()->PlayersCount(), 1);  // 0.9 s: too soon
  Step(0.05f);
  EXPECT_EQ(GlobalParameterModifier::ActualModifiers()->PlayersCount(), 1);
  // The steps since the change now add up to 0.9 + 0.05 + 0.1 = 1.05 s, just past the second.
  Step(0.1f);
  EXPECT_EQ(GlobalParameterModifier::ActualModifiers()->PlayersCount(), 2);
  EXPECT_FLOAT_EQ(GlobalParameterModifier::ActualModifiers()->ToMobDamageCoefficient(), 0.8f);
}

}  // namespace
