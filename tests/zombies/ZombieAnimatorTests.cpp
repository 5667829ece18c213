// The enemy animator driver: the unit follows the networked pose, and the animator's parameters
// follow the networked gait, each written only on a change.

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "seams/Performance.h"
#include "tests/zombies/fixtures/animator/EnemyRig.h"

namespace zombietest {
namespace {

using engine::Vector3;

class ZombieAnimatorTest : public EnemyRigTest {};

TEST_F(ZombieAnimatorTest, BigFollowsTheMetaTypeAndAnUnparsedTypeNeverWritesIt) {
  struct Case {
    const char* metaType;
    bool big;
  };
  // The animator's parameter starts out false, so the unparsed name passes here whether the driver
  // writes false or nothing; the part after the loop tells the two apart.
  for (const Case& c : {Case{"COP_BIG", true}, Case{"COP_SMALL", false}, Case{"NoSuchKind", false}}) {
    SCOPED_TRACE(c.metaType);
    EnemyRig rig = MakeEnemy(c.metaType, Vector3(0.f), false);
    EXPECT_EQ(rig.anim->GetBool("big"), c.big);
  }
  // Meta type 0 is never applied: an animator that starts out "big" keeps it.
  EnemyRig rig = MakeEnemy("NoSuchKind", Vector3(0.f), false);
  // Set by hand behind the driver's back: a driver that wrote false for an unparsed type would
  // clear it within the three frames.
  rig.anim->SetBool("big", true);
  StepFrames(3);
  EXPECT_TRUE(rig.anim->GetBool("big"));
}

TEST_F(ZombieAnimatorTest, GaitParametersFollowTheStateAndBigEnemiesGetHalfTheVelocity) {
  EnemyRig small = MakeEnemy("COP_SMALL", Vector3(0.f), false);
  EnemyRig big = MakeEnemy("COP_BIG", Vector3(10.f, 0.f, 0.f), false);
  // Both enemies get the same gait, so the halved velocity, 4 against 2, can come only from the
  // meta type; crawl, jump and speed must reach both unchanged.
  for (EnemyRig* rig : {&small, &big}) {
    rig->state->SetVelocity(4.f);
    rig->state->SetCrawl(true);
    rig->state->SetJump(true);
    rig->state->SetAnimatorSpeed(1.25f);
  }
  Step();
  EXPECT_FLOAT_EQ(small.anim->GetFloat("velocity"), 4.f);
  EXPECT_FLOAT_EQ(big.anim->GetFloat("velocity"), 2.f);
  for (EnemyRig* rig : {&small, &big}) {
    EXPECT_TRUE(rig->anim->GetBool("crawl"));
    EXPECT_TRUE(rig->anim->GetBool("jump"));
    EXPECT_FLOAT_EQ(rig->anim->speed(), 1.25f);
  }
}

TEST_F(ZombieAnimatorTest, VelocityIsWrittenOnlyPastAQuarter) {
  EnemyRig rig = MakeEnemy("COP_SMALL", Vector3(0.f), false);
  rig.state->SetVelocity(2.f);
  Step();
  ASSERT_FLOAT_EQ(rig.anim->GetFloat("velocity"), 2.f);
  // 2.2 is 0.2 away from the written 2, under the quarter, so the animator keeps 2.
  rig.state->SetVelocity(2.2f);
  Step();
  EXPECT_FLOAT_EQ(rig.anim->GetFloat("velocity"), 2.f);
  // The change is measured from the value last written: 2.3 is 0.3 from 2 and gets through, though
  // it is just 0.1 from the 2.2 set before.
  rig.state->SetVelocity(2.3f);
  Step();
  EXPECT_FLOAT_EQ(rig.anim->GetFloat("velocity"), 2.3f);
}

TEST_F(ZombieAnimatorTest, TheUnitMovesTowardsThePoseAtItsVelocityAndTurnsToIt) {
  EnemyRig rig = MakeEnemy("COP_SMALL", Vector3(0.f), false);
  engine::Transform* unit = rig.unit->transform();
  rig.state->SetAgentPosition(Vector3(0.f, 0.f, 10.f));
  rig.state->SetVelocity(6.f);
  rig.state->SetAgentRotation(engine::math::Euler(0.f, 90.f, 0.f));
  // In 0.1 seconds a velocity of 6 covers 0.6, which leaves 9.4; three tenths of that are 2.82, so
  // the unit stands at 3.42.
  Step(0.1f);
  // 0.6 straight on, then a catch-up of 3 x 0.1 of what is left.
  EXPECT_NEAR(unit->position().z, 0.6f + 0.3f * 9.4f, 1e-3f);
  EXPECT_FLOAT_EQ(rig.model->transform()->localPosition().z, 0.f);  // the model rides on the unit
  EXPECT_GT(engine::math::EulerAngles(unit->rotation()).y, 1.f);
  // Position and turn close in at their own pace, so each is polled for up to 600 frames with its
  // own tolerance.
  EXPECT_TRUE(StepUntil([&] { return glm::length(unit->position() - Vector3(0.f, 0.f, 10.f)) < 1e-3f; }, 600));
  EXPECT_TRUE(StepUntil([&] { return std::abs(engine::math::EulerAngles(unit->rotation()).y - 90.f) < 0.5f; }, 600));
}

TEST_F(ZombieAnimatorTest, AfterARespawnTheUnitIsPlacedAtThePoseAtOnce) {
  EnemyRig rig = MakeEnemy("COP_SMALL", Vector3(0.f), false);
  rig.hp->SetDamage(DamageImpact{1000.f});
  ASSERT_FALSE(rig.hp->IsAlive());
  EXPECT_FALSE(rig.driver->enabled());
  EXPECT_FALSE(rig.anim->enabled());
  // The pose moves on while the enemy is dead. The disabled driver must not carry the body along,
  // yet the pose has to be there for the jump after the revival.
  rig.state->SetAgentPosition(Vector3(30.f, 0.f, 0.f));
  rig.state->SetVelocity(1.f);
  Step();
  EXPECT_FLOAT_EQ(rig.unit->transform()->position().x, 0.f);  // the dead body is left alone

  Revive(rig);
  EXPECT_TRUE(rig.driver->enabled());
  EXPECT_TRUE(rig.anim->enabled());
  Step();
  // At a velocity of 1 no ordinary step covers 30 units, so reaching it in one frame proves the
  // placement.
  EXPECT_FLOAT_EQ(rig.unit->transform()->position().x, 30.f);
  // Only the first frame after the respawn jumps.
  rig.state->SetAgentPosition(Vector3(60.f, 0.f, 0.f));
  // An ordinary step from 30 towards 60 gives 0.1 for the velocity and 0.3 x 29.9 = 8.97 for the
  // catch-up, about 39.07, which stays below the 40 checked next; a second jump would land on 60.
  Step(0.1f);
  EXPECT_LT(rig.unit->transform()->position().x, 40.f);
}

TEST_F(ZombieAnimatorTest, AttackAndScreamPlayTheAttackAnimation) {
  EnemyRig rig = MakeEnemy("COP_SMALL", Vector3(0.f), false);
  rig.driver->Scream();
  Step();
  EXPECT_TRUE(rig.anim->GetCurrentAnimatorStateInfo(0).IsName("Attack"));
  // Long enough for the attack to play out and the controller to fall back to Idle before the
  // crawling half begins.
  StepFrames(90);
  EXPECT_TRUE(rig.anim->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  rig.state->SetCrawl(true);
  Step();
  ASSERT_TRUE(rig.anim->GetCurrentAnimatorStateInfo(0).IsName("Crawl"));
  rig.driver->Attack();
  Step();
  EXPECT_TRUE(rig.anim->GetCurrentAnimatorStateInfo(0).IsName("CrawlAttack"));
}

TEST_F(ZombieAnimatorTest, TheShippedControllerFollowsTheGait) {
  struct Case {
    const char* metaType;
    float velocity;
    bool crawl;
    bool jump;
    const char* state;
  };
  // The rows differ in one input where they can: for the small enemy 2 walks and 5 runs, and crawl
  // or jump overrides the walk at the same 2. The big one's 4 reaches the controller as 2.
  const Case cases[] = {
      {"COP_SMALL", 0.f, false, false, "Idle"},  {"COP_SMALL", 2.f, false, false, "Walk"},
      {"COP_SMALL", 5.f, false, false, "Run"},   {"COP_SMALL", 2.f, true, false, "Crawl"},
      {"COP_SMALL", 2.f, false, true, "Jump"},   {"COP_BIG", 0.f, false, false, "BigIdle"},
      {"COP_BIG", 4.f, false, false, "BigWalk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // A new enemy for each row, so no row starts from the animator state the one before it ended
    // in.
    EnemyRig rig = MakeEnemy(c.metaType, Vector3(0.f), false);
    rig.state->SetVelocity(c.velocity);
    rig.state->SetCrawl(c.crawl);
    rig.state->SetJump(c.jump);
    StepFrames(3);
    EXPECT_TRUE(rig.anim->GetCurrentAnimatorStateInfo(0).IsName(c.state)) << rig.anim->GetCurrentStateName(0);
  }
}

TEST_F(ZombieAnimatorTest, WithoutMoveAnimationTheModelMovesAndTheUnitStays) {
  EnemyRig rig = MakeEnemy("COP_SMALL", Vector3(0.f), false);
  // Switched off after the rig is built, so the driver has to read the flag while running and not
  // just at its start.
  Performance::ZombieMoveAnimation = false;
  rig.state->SetAgentPosition(Vector3(10.f, 0.f, 0.f));
  rig.state->SetVelocity(4.f);
  Step(0.1f);
  EXPECT_FLOAT_EQ(rig.unit->transform()->position().x, 0.f);
  EXPECT_NEAR(rig.model->transform()->position().x, 5.f, 1e-3f);  // 5 x 0.1 of the way
  // The state's velocity is 4, but in this mode it is not passed on, so the parameter keeps its
  // starting 0.
  EXPECT_FLOAT_EQ(rig.anim->GetFloat("velocity"), 0.f);
}

}  // namespace
}  // namespace zombietest
