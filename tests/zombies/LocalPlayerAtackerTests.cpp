// Contact attacks of an enemy on the local player, dealt on the player's own client: the push,
// the slow, the swing that lands through the attack animation, and the ram.

#include <cmath>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "tests/zombies/fixtures/animator/EnemyRig.h"

namespace zombietest {
namespace {

using engine::Vector3;

// Steps an enemy rig and a local player frame by frame and checks what contact does to the player:
// the shift along the ground, the slow effect, the damage of a swing and the ram. The attacker is
// watched through its slowing flag, the player through position, hit points and force. Both meet
// in the shared list of slow effects, where each touching enemy holds an entry of its own. One
// test calls the hit itself, without the animation, so that reach and facing are measured alone.
constexpr const char* kRammer = "16384";  // RamAttack alone
constexpr const char* kSmall = "COP_SMALL";
constexpr const char* kBig = "COP_BIG";

class LocalPlayerAtackerTest : public EnemyRigTest {
 protected:
  // Reads layer 0 and accepts either attack state, so a test need not know which of the two an
  // enemy plays.
  bool Attacking(const EnemyRig& rig) const {
    auto info = rig.anim->GetCurrentAnimatorStateInfo(0);
    return info.IsName("Attack") || info.IsName("BigAttack");
  }
};

TEST_F(LocalPlayerAtackerTest, ATouchingEnemyPushesThePlayerAwayAlongTheGround) {
  MakeEnemy(kSmall);
  MakePlayer(Vector3(0.3f, 0.f, 0.8f), true);
  Step();
  const Vector3 p = player->transform()->position();
  EXPECT_GT(p.z, 0.8f);
  EXPECT_GT(p.x, 0.3f);
  // The offset starts at 0.8 / 0.3, about 2.67, and a push along it keeps that ratio; 2 leaves
  // some slack.
  EXPECT_GT(p.z / p.x, 2.f);  // along the offset from the enemy
  // Out of reach nothing pushes.
  PlacePlayer(Vector3(0.f, 0.f, 5.f));
  Step();
  // Taken after one frame out of reach, so the comparison spans a frame that begins and ends
  // without contact.
  const Vector3 still = player->transform()->position();
  Step();
  EXPECT_NEAR(player->transform()->position().z, still.z, 1e-4f);
}

TEST_F(LocalPlayerAtackerTest, TheTouchDistanceScalesWithTheBody) {
  struct Case {
    float scale;
    float distance;
    bool touches;
  };
  // The pairs bracket the limit: it lies between 1.05 and 1.15 at scale 1, and between twice those
  // distances at scale 2.
  for (const Case& c :
       {Case{1.f, 1.05f, true}, Case{1.f, 1.15f, false}, Case{2.f, 2.1f, true}, Case{2.f, 2.3f, false}}) {
    SCOPED_TRACE(c.distance);
    // Each case has its own x (105, 115, 210, 230), and the player is offset from the enemy along
    // z alone.
    EnemyRig rig = MakeEnemy(kSmall, Vector3(100.f * c.distance, 0.f, 0.f));
    rig.model->transform()->SetLocalScale(Vector3(c.scale));
    // One player serves the whole loop; later cases just move it.
    if (player == nullptr) MakePlayer(Vector3(0.f));
    PlacePlayer(Vector3(100.f * c.distance, 0.f, c.distance));
    Step();
    EXPECT_EQ(rig.attacker->slowing(), c.touches);
    engine::DestroyImmediate(rig.unit->gameObject());
    Step();
  }
}

TEST_F(LocalPlayerAtackerTest, AShortContactSlowsForHalfASecondFromItsStart) {
  MakeEnemy(kSmall);
  MakePlayer(Vector3(0.f, 0.f, 1.f));
  Step(0.1f);
  ASSERT_TRUE(Slowed());
  const float start = engine::Time::time();
  PlacePlayer(Vector3(0.f, 0.f, 4.f));
  Step(0.1f);
  EXPECT_TRUE(Slowed());
  ASSERT_TRUE(StepUntil([&] { return !Slowed(); }, 100, 0.05f));
  // The contact began during the 0.1 s step before the start was read, and the poll moves by 0.05
  // s, hence the wide tolerance.
  EXPECT_NEAR(engine::Time::time() - start, 0.5f, 0.11f);
}

TEST_F(LocalPlayerAtackerTest, ALongContactStopsSlowingAsSoonAsItEnds) {
  MakeEnemy(kSmall);
  MakePlayer(Vector3(0.f, 0.f, 1.f));
  // Sixty frames are one second, past the half second that a slow lasts at least, so nothing is
  // left to run out once contact ends.
  StepFrames(60);
  ASSERT_TRUE(Slowed());
  PlacePlayer(Vector3(0.f, 0.f, 4.f));
  Step();
  EXPECT_FALSE(Slowed());
  EXPECT_TRUE(effects->SlowEffectObjects.empty());
}

TEST_F(LocalPlayerAtackerTest, TwoEnemiesSlowUntilBothAreGoneAndADeadOneStopsAtOnce) {
  EnemyRig first = MakeEnemy(kSmall, Vector3(0.f, 0.f, 0.f));
  EnemyRig second = MakeEnemy(kSmall, Vector3(0.f, 0.f, 1.8f));
  // Midway between the enemies, 0.9 from each, which is inside the touch distance of both.
  MakePlayer(Vector3(0.f, 0.f, 0.9f));
  Step();
  ASSERT_EQ(effects->SlowEffectObjects.size(), 2u);
  // No frame runs between the death and the checks: the entry has to go within the damage call
  // itself.
  first.hp->SetDamage(DamageImpact{1000.f});
  EXPECT_FALSE(first.attacker->enabled());
  EXPECT_FALSE(first.attacker->slowing());
  EXPECT_EQ(effects->SlowEffectObjects.size(), 1u);
  EXPECT_TRUE(Slowed());
  second.hp->SetDamage(DamageImpact{1000.f});
  EXPECT_FALSE(Slowed());
  EXPECT_TRUE(effects->SlowEffectObjects.empty());

  // A respawned enemy that nobody touches slows nobody.
  Revive(first);
  EXPECT_TRUE(first.attacker->enabled());
  PlacePlayer(Vector3(0.f, 0.f, 20.f));
  Step();
  EXPECT_FALSE(Slowed());
}

TEST_F(LocalPlayerAtackerTest, ASwingLandsThroughTheAttackAnimationAndTurnsTheEnemy) {
  EnemyRig rig = MakeEnemy(kSmall);
  MakePlayer(Vector3(1.f, 0.f, 0.f));  // to the right: the enemy turns to face it
  ASSERT_TRUE(StepUntil([&] { return playerHp->HP.Health < 100; }, 300));
  EXPECT_EQ(playerHp->HP.Health, 90);
  EXPECT_NEAR(engine::math::EulerAngles(rig.state->AgentRotation()).y, 90.f, 0.5f);
  EXPECT_GT(playerHp->force().x, 0.f);  // knocked away from the enemy
}

TEST_F(LocalPlayerAtackerTest, ASwingHitsByReachInFrontAndIgnoresSmallHeights) {
  struct Case {
    const char* metaType;
    float yaw;  // of the enemy
    Vector3 player;
    int damage;
  };
  // Hits are paired with misses: the small enemy deals 10 at 2 ahead and nothing at 3.5, and still
  // hits 4 up but not 6, where the big one does. A player behind takes nothing until the enemy is
  // turned by 180 degrees.
  const Case cases[] = {
      {kSmall, 0.f, {0.f, 0.f, 2.f}, 10},    {kSmall, 0.f, {0.f, 0.f, 3.5f}, 0}, {kBig, 0.f, {0.f, 0.f, 6.f}, 49},
      {kBig, 0.f, {0.f, 0.f, 7.5f}, 0},      {kSmall, 0.f, {0.f, 4.f, 2.f}, 10}, {kSmall, 0.f, {0.f, 6.f, 2.f}, 0},
      {kBig, 0.f, {0.f, 6.f, 2.f}, 49},      {kSmall, 0.f, {0.f, 0.f, -2.f}, 0}, {kSmall, 180.f, {0.f, 0.f, 2.f}, 0},
      {kSmall, 180.f, {0.f, 0.f, -2.f}, 10},
  };
  MakePlayer(Vector3(0.f, 0.f, 50.f));
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    EnemyRig rig = MakeEnemy(c.metaType, Vector3(0.f), true);
    rig.unit->transform()->SetRotation(engine::math::Euler(0.f, c.yaw, 0.f));
    // The body and the agent pose get the same yaw, so the two agree on where the front is.
    rig.state->SetAgentRotation(engine::math::Euler(0.f, c.yaw, 0.f));
    playerHp->HP.Health = 100;
    PlacePlayer(c.player);
    // Called directly with no frame stepped, so the health lost from 100 is this one blow.
    rig.attacker->ZombieHit();
    EXPECT_EQ(100 - playerHp->HP.Health, c.damage);
    engine::DestroyImmediate(rig.unit->gameObject());
  }
}

TEST_F(LocalPlayerAtackerTest, AFastRammerRamsHeadOnAtMostEveryThreeSecondsAndNeverSwings) {
  EnemyRig rig = MakeEnemy(kRammer);
  rig.state->SetVelocity(9.f);
  MakePlayer(Vector3(0.f, 0.f, 1.f));
  Step();
  EXPECT_EQ(playerHp->HP.Health, 91);
  EXPECT_GT(playerHp->force().y, 0.9f);  // lifted as well as pushed
  bool swung = false;
  // With the frame above this makes 161, about 2.68 s and short of the pause; 30 more give 3.18 s,
  // room for exactly one more ram of 9.
  for (int i = 0; i < 160; ++i) {  // 2.67 s
    Step();
    swung = swung || Attacking(rig);
  }
  EXPECT_EQ(playerHp->HP.Health, 91);
  EXPECT_FALSE(swung);
  StepFrames(30);
  EXPECT_EQ(playerHp->HP.Health, 82);
}

TEST_F(LocalPlayerAtackerTest, AFastRammerMeetingThePlayerFromTheSideNeitherRamsNorSwings) {
  EnemyRig rig = MakeEnemy(kRammer);
  rig.state->SetVelocity(9.f);
  const float a = glm::radians(60.f);
  // Sine and cosine keep the distance at 1, as in the head-on test, so the 60 degree angle is the
  // difference.
  MakePlayer(Vector3(std::sin(a), 0.f, std::cos(a)));
  bool swung = false;
  for (int i = 0; i < 180; ++i) {
    Step();
    swung = swung || Attacking(rig);
  }
  EXPECT_EQ(playerHp->HP.Health, 100);
  EXPECT_FALSE(swung);
  EXPECT_TRUE(Slowed());
}

TEST_F(LocalPlayerAtackerTest, ARammerAtRammingSpeedOrBelowSwingsInstead) {
  EnemyRig rig = MakeEnemy(kRammer);
  rig.state->SetVelocity(8.f);
  MakePlayer(Vector3(0.f, 0.f, 1.f));
  EXPECT_TRUE(StepUntil([&] { return Attacking(rig); }, 120));
  ASSERT_TRUE(StepUntil([&] { return playerHp->HP.Health < 100; }, 120));
  // A swing costs 10 and a ram 9, so the number tells which attack landed.
  EXPECT_EQ(playerHp->HP.Health, 90);
}

}  // namespace
}  // namespace zombietest
