/*
 * Checks the walking controller: speed and direction, crouching, jumping, falling, landing sounds,
 * slowdown by carried items and the surface tag handed to the footsteps. Tests build the ground
 * from boxes, create a player from the fixture's template, hold axes or keys and run frames, then
 * measure how far the feet moved. Sounds are judged by the clip left on the jump and land source.
 * Load rules and the item count live in the shared PlayerIndicatorsController, so they can be set
 * before or after the player exists. Distances have tolerances because the walker needs a moment
 * to get up to speed.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "player/FirstPersonController.h"
#include "rules/Arrangement.h"
#include "tests/player/fixtures/movement/MovementScene.h"
#include "units/UnitEffectsController.h"

namespace {

using engine::GameObject;
using engine::InputAxis;
using engine::KeyCode;
using engine::Vector3;
using movementtest::MovementTest;

class FirstPersonControllerTest : public MovementTest {
 protected:
  // Rules of the current match with these load debuffs.
  static void SetLoadRules(float perItem, float most) {
    // A new config object is set each time instead of changing the old one, so both numbers take
    // effect together.
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->SpeedDebuffWithLoad = perItem;
    rules->MaxSpeedDebuff = most;
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
  }
  engine::AudioSource* JumpLandSource() const { return walker->JumpLandSource.get(); }
};

TEST_F(FirstPersonControllerTest, SettlesOnTheFloorStandingAtWalkSpeed) {
  Floor();
  Player({0.f, 0.5f, 0.f});
  EXPECT_TRUE(walker->IsGrounded());
  // The feet come to rest about 0.08 above the floor, and the other height checks here count on
  // that gap.
  EXPECT_NEAR(Feet().y, 0.08f, 0.02f);
  EXPECT_FLOAT_EQ(body->height(), FirstPersonRig::kHeight);
  EXPECT_FLOAT_EQ(walker->DefaultHeight(), FirstPersonRig::kHeight);
  EXPECT_FLOAT_EQ(walker->SpeedMultiplier(), 1.f);
}

TEST_F(FirstPersonControllerTest, WalksAtWalkSpeedAlongTheBodysFacing) {
  struct Case {
    float yaw;
    float x, z;  // move input
    Vector3 direction;
  };
  // Input is relative to the body: at yaw 90 forward means +x, at 180 it means -z.
  const Case cases[] = {
      {0.f, 0.f, 1.f, {0, 0, 1}},  {0.f, 0.f, -1.f, {0, 0, -1}},  {0.f, 1.f, 0.f, {1, 0, 0}},
      {90.f, 0.f, 1.f, {1, 0, 0}}, {180.f, 0.f, 1.f, {0, 0, -1}},
  };
  Floor();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " input " << c.x << "," << c.z);
    GameObject* player = Player();
    player->transform()->SetRotation(engine::math::Euler(0.f, c.yaw, 0.f));
    Vector3 start = Feet();
    keys().SetAxis(InputAxis::Horizontal, c.x);
    keys().SetAxis(InputAxis::Vertical, c.z);
    Run(1.f);
    Vector3 moved = Feet() - start;
    EXPECT_NEAR(glm::length(moved), walker->walkSpeed, 0.25f);
    // Both vectors have length 1, so their dot product is 1 only when they point the same way.
    // Distance alone would miss a wrong heading.
    EXPECT_NEAR(glm::dot(glm::normalize(moved), c.direction), 1.f, 1e-3f);
    EXPECT_NEAR(walker->Speed(), walker->walkSpeed, 1e-4f);
    EXPECT_TRUE(walker->IsGrounded());
    keys().Clear();
    // The old player has to go before the next one is placed at the same spot, or the two would
    // collide.
    engine::DestroyImmediate(player);
  }
}

TEST_F(FirstPersonControllerTest, TheRunInputNeverRunsTheWalker) {
  Floor();
  Player();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  keys().PressKey(KeyCode::LeftShift);
  Vector3 start = Feet();
  Run(1.f);
  EXPECT_FALSE(walker->IsRunning());
  EXPECT_FALSE(walker->run);
  // The distance is checked beside the flags, so running speed without the running flag would fail
  // too.
  EXPECT_NEAR(glm::length(Feet() - start), walker->walkSpeed, 0.25f);
}

TEST_F(FirstPersonControllerTest, WithoutControlItStandsStillAndForgetsItsInput) {
  Floor();
  Player();
  GameObject* window = GameObject::Create("Window");
  keys().SetAxis(InputAxis::Vertical, 1.f);
  keys().PressKey(KeyCode::Space);
  // The keys are already down when control is taken and stay down. Standing still thus shows that
  // held input is dropped, not just that new input is refused.
  input->DisableControl(window);
  Vector3 start = Feet();
  Run(1.f);
  EXPECT_NEAR(glm::length(Feet() - start), 0.f, 1e-3f);
  EXPECT_FALSE(walker->jump);
  EXPECT_TRUE(walker->IsGrounded());
  // A destroyed lock owner gives control back.
  engine::DestroyImmediate(window);
  // The keys were never released, so the player moves again without any new input.
  Run(0.5f);
  EXPECT_GT(glm::length(Feet() - start), 1.f);
}

TEST_F(FirstPersonControllerTest, CrouchingLowersTheControllerKeepingTheFeetAndSlowsTheWalk) {
  Floor();
  Player();
  keys().PressKey(KeyCode::C);
  Run(1.f);
  EXPECT_TRUE(walker->IsCrouching());
  EXPECT_NEAR(body->height(), walker->MinCrouchHeight(), 1e-3f);
  // The centre drops by half the height lost: from 2 to 1 that is -0.5. The bottom stays at -1, as
  // 0 - 1 equals -0.5 - 0.5, and so the feet don't leave the floor.
  EXPECT_NEAR(body->center().y, (walker->DefaultHeight() - walker->MinCrouchHeight()) * -0.5f, 1e-3f);
  EXPECT_NEAR(body->bounds().min().y, 0.08f, 0.03f);  // feet stay on the floor

  Vector3 start = Feet();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  Run(1.f);
  EXPECT_NEAR(glm::length(Feet() - start), walker->crouchSpeed, 0.1f);

  keys().Clear();
  Run(1.f);
  EXPECT_FALSE(walker->IsCrouching());
  EXPECT_NEAR(body->height(), walker->DefaultHeight(), 1e-3f);
  EXPECT_NEAR(body->center().y, 0.f, 1e-3f);
}

TEST_F(FirstPersonControllerTest, StaysCrouchedAndSlowUnderALowCeilingUntilThereIsRoom) {
  Floor();
  // A slab from z 2 to z 8 whose underside is 1.5 above the floor: room to crouch, not to stand.
  Box("Ceiling", {0.f, 2.f, 5.f}, {10.f, 1.f, 6.f});
  Player({0.f, 0.f, 0.f});
  EXPECT_TRUE(walker->CanStand());

  // Crouch before walking, as a standing player would be stopped by the slab's front at z 2.
  keys().PressKey(KeyCode::C);
  Run(0.5f);
  keys().SetAxis(InputAxis::Vertical, 1.f);
  // Two units past the front edge the whole body is under the slab, so the release below can't
  // succeed by chance at the border.
  ASSERT_TRUE(StepUntil([&] { return Feet().z > 4.f; }, 300));
  keys().SetAxis(InputAxis::Vertical, 0.f);
  keys().ReleaseKey(KeyCode::C);
  Run(1.f);
  EXPECT_FALSE(walker->IsCrouching());  // the toggle is off ...
  EXPECT_FALSE(walker->CanStand());     // ... but the ceiling is there
  EXPECT_NEAR(body->height(), walker->MinCrouchHeight(), 1e-3f);

  // Still at crouch speed while under it.
  keys().SetAxis(InputAxis::Vertical, 1.f);
  Vector3 start = Feet();
  Run(0.5f);
  EXPECT_NEAR(glm::length(Feet() - start), walker->crouchSpeed * 0.5f, 0.1f);
  EXPECT_NEAR(body->height(), walker->MinCrouchHeight(), 1e-3f);

  // Out from under the slab it stands up again.
  ASSERT_TRUE(StepUntil([&] { return walker->CanStand(); }, 600));
  keys().SetAxis(InputAxis::Vertical, 0.f);
  Run(1.f);
  EXPECT_NEAR(body->height(), walker->DefaultHeight(), 1e-3f);
  // The slab ends at z 8; standing up is accepted from one radius before that edge.
  EXPECT_GT(Feet().z, 8.f - FirstPersonRig::kRadius);
}

TEST_F(FirstPersonControllerTest, TheCrouchedHeightIsAtLeastTheControllersDiameter) {
  struct Case {
    float radius, crouchHeight, expected;
  };
  // The larger of twice the radius and crouchHeight wins: 0.6 gives 1.2 over 1, while 0.3 gives
  // 0.6 and leaves 1.5. At 0.5 both are 1.
  const Case cases[] = {{0.6f, 1.f, 1.2f}, {0.4f, 1.f, 1.f}, {0.5f, 1.f, 1.f}, {0.3f, 1.5f, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " crouchHeight " << c.crouchHeight);
    // Set before the walker starts, at the next frame.
    GameObject* player = engine::Instantiate(Template());
    player->GetComponent<engine::CharacterController>()->SetRadius(c.radius);
    player->GetComponent<FirstPersonController>()->crouchHeight = c.crouchHeight;
    Step();
    EXPECT_NEAR(player->GetComponent<FirstPersonController>()->MinCrouchHeight(), c.expected, 1e-5f);
    engine::DestroyImmediate(player);
  }
}

TEST_F(FirstPersonControllerTest, AJumpRisesToJumpForceSquaredOverTwiceGravityAndLands) {
  Floor();
  Player();
  float ground = Feet().y;
  keys().PressKey(KeyCode::Space);
  float peak = ground;
  // Without this flag the final ground check would also pass for a player that never took off.
  bool left = false;
  for (int i = 0; i < 120; ++i) {
    Step();
    peak = std::max(peak, Feet().y);
    if (!walker->IsGrounded()) left = true;
    if (i == 5) keys().ReleaseKey(KeyCode::Space);
  }
  EXPECT_TRUE(left);
  // The height at which a start speed of jumpForce is used up by gravity. The tolerance covers
  // movement in whole steps instead of a smooth curve.
  float expected = walker->jumpForce * walker->jumpForce / (2.f * walker->gravity);
  EXPECT_NEAR(peak - ground, expected, 0.2f);
  EXPECT_TRUE(walker->IsGrounded());
  EXPECT_NEAR(Feet().y, ground, 0.02f);
}

TEST_F(FirstPersonControllerTest, HoldingJumpJumpsOnceAndTheNextJumpNeedsARelease) {
  Floor();
  Player();
  float ground = Feet().y;
  auto countJumps = [&](int frames) {
    int jumps = 0;
    bool airborne = false;
    for (int i = 0; i < frames; ++i) {
      Step();
      // A jump counts once, when the feet rise past 0.3 above the ground. Small changes in ground
      // contact therefore add nothing.
      bool up = Feet().y > ground + 0.3f;
      if (up && !airborne) ++jumps;
      airborne = up;
    }
    return jumps;
  };
  keys().PressKey(KeyCode::Space);
  // At 0.8 s each, about five jumps would fit in, so a count of 1 must come from the held key.
  EXPECT_EQ(countJumps(240), 1);  // four seconds held: a jump takes 0.8 s
  // Released for a few frames on the ground (at least one physics step), then held again.
  keys().ReleaseKey(KeyCode::Space);
  StepFrames(3);
  keys().PressKey(KeyCode::Space);
  EXPECT_EQ(countJumps(60), 1);
}

TEST_F(FirstPersonControllerTest, FallsUnderGravityAndLandsWithTheLandingSound) {
  Floor();
  Player({0.f, 5.f, 0.f}, false);
  auto* land = Clip("Land");
  auto* jump = Clip("Jump");
  steps->LandSound = land;
  steps->JumpSound = jump;
  // Free fall: after 0.5 s (and before landing) it has dropped about g t^2 / 2.
  float start = Feet().y;
  Run(0.5f);
  EXPECT_FALSE(walker->IsGrounded());
  EXPECT_NEAR(start - Feet().y, 0.5f * walker->gravity * 0.25f, 0.35f);
  // Falling without a jump leaves the source untouched, so the clip found after contact was set by
  // the landing.
  EXPECT_EQ(JumpLandSource()->clip(), nullptr);
  ASSERT_TRUE(StepUntil([&] { return walker->IsGrounded(); }, 120));
  EXPECT_EQ(JumpLandSource()->clip(), land);
  EXPECT_TRUE(JumpLandSource()->isPlaying());
  EXPECT_NEAR(Feet().y, 0.08f, 0.02f);

  // A jump plays the jump sound once, and its landing the landing sound.
  JumpLandSource()->Stop();
  keys().PressKey(KeyCode::Space);
  Step();
  // The jump sound is expected within one frame of the key press, before the test waits for the
  // feet to leave the ground.
  EXPECT_EQ(JumpLandSource()->clip(), jump);
  EXPECT_TRUE(JumpLandSource()->isPlaying());
  ASSERT_TRUE(StepUntil([&] { return !walker->IsGrounded(); }, 10));
  // Stopped once more, so that a repeat during the next ten frames would be heard.
  JumpLandSource()->Stop();
  StepFrames(10);
  EXPECT_FALSE(JumpLandSource()->isPlaying());  // no second jump sound while the key is held
  keys().ReleaseKey(KeyCode::Space);
  ASSERT_TRUE(StepUntil([&] { return walker->IsGrounded(); }, 120));
  EXPECT_EQ(JumpLandSource()->clip(), land);
}

TEST_F(FirstPersonControllerTest, WalkingOffALedgeLandsWithTheSoundBelow) {
  // The top lies at 2.5 + 0.5 = 3 and the edge at z 2, which makes a drop of 3 to the floor.
  Box("High", {0.f, 2.5f, 0.f}, {4.f, 1.f, 4.f});
  Floor();
  Player({0.f, 3.f, 0.f});
  auto* land = Clip("Land");
  steps->LandSound = land;
  ASSERT_TRUE(walker->IsGrounded());
  keys().SetAxis(InputAxis::Vertical, 1.f);
  ASSERT_TRUE(StepUntil([&] { return !walker->IsGrounded(); }, 120));
  EXPECT_EQ(JumpLandSource()->clip(), nullptr);
  // The height condition rules out a brief touch of the ledge itself; only contact below counts.
  ASSERT_TRUE(StepUntil([&] { return walker->IsGrounded() && Feet().y < 1.f; }, 240));
  EXPECT_EQ(JumpLandSource()->clip(), land);
}

TEST_F(FirstPersonControllerTest, AShortDropLandsQuietly) {
  // A curb half a metre high: the drop never takes the player 2 from its last contact.
  Box("Curb", {0.f, 0.25f, 0.f}, {4.f, 0.5f, 4.f});
  Floor();
  Player({0.f, 0.5f, 0.f});
  steps->LandSound = Clip("Land");
  ASSERT_TRUE(walker->IsGrounded());
  keys().SetAxis(InputAxis::Vertical, 1.f);
  ASSERT_TRUE(StepUntil([&] { return !walker->IsGrounded(); }, 120));
  ASSERT_TRUE(StepUntil([&] { return walker->IsGrounded() && Feet().y < 0.3f; }, 120));
  // The extra half second would reveal a sound that came late.
  Run(0.5f);
  EXPECT_EQ(JumpLandSource()->clip(), nullptr);
}

TEST_F(FirstPersonControllerTest, CarriedItemsSlowTheWalkWithinTheRulesLimit) {
  struct Case {
    int items;
    float perItem, most, multiplier;
  };
  // The multiplier is 1 minus items times perItem, with that product capped at most. Two items at
  // 0.2 make 0.4, capped at 0.3, which leaves 0.7. In the last case 1.5 stays under the cap of 2,
  // and 1 - 1.5 is raised to 0.
  const Case cases[] = {
      {0, 0.2f, 0.3f, 1.f},   {1, 0.2f, 0.3f, 0.8f}, {2, 0.2f, 0.3f, 0.7f}, {5, 0.2f, 0.3f, 0.7f},
      {2, 0.05f, 0.6f, 0.9f}, {3, 0.5f, 2.f, 0.f},  // rules that would walk backwards stop at standing still
  };
  Floor();
  Player();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " items, " << c.perItem << " each, at most " << c.most);
    SetLoadRules(c.perItem, c.most);
    // No frame runs between this and the check, so the walker must react to the changed value
    // itself and not wait for its next update.
    PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(c.items);
    EXPECT_NEAR(walker->SpeedMultiplier(), c.multiplier, 1e-5f);
  }
  // The factor applies to the ground speed.
  SetLoadRules(0.2f, 0.3f);
  PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(2);
  Vector3 start = Feet();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  Run(1.f);
  EXPECT_NEAR(glm::length(Feet() - start), walker->walkSpeed * 0.7f, 0.2f);
}

TEST_F(FirstPersonControllerTest, TheItemsCarriedAtTheStartCountAtOnce) {
  // Rules and count are set before the player exists. No change follows, so the walker has to read
  // the current values when it starts.
  SetLoadRules(0.2f, 0.3f);
  PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(1);
  Floor();
  Player();
  EXPECT_NEAR(walker->SpeedMultiplier(), 0.8f, 1e-5f);
}

TEST_F(FirstPersonControllerTest, ASlowingEnemyKeepsThePlayerFromRunning) {
  Floor();
  GameObject* player = Player();
  auto* effects = player->GetComponent<UnitEffectsController>();
  ASSERT_NE(effects, nullptr);
  GameObject* enemy = GameObject::Create("Enemy");
  effects->SlowEffectObjects.push_front(enemy);
  keys().SetAxis(InputAxis::Vertical, 1.f);
  keys().PressKey(KeyCode::LeftShift);
  Vector3 start = Feet();
  Run(1.f);
  EXPECT_FALSE(walker->IsRunning());
  // The effect bars running but takes nothing off the walk, which still covers the full walkSpeed.
  EXPECT_NEAR(glm::length(Feet() - start), walker->walkSpeed, 0.25f);
}

TEST_F(FirstPersonControllerTest, TheTouchedSurfaceTagReachesTheFootsteps) {
  // Grass up to z 3, metal beyond.
  Box("Grass", {0.f, -0.5f, -10.f}, {60.f, 1.f, 26.f}, "Grass");
  // 8 - 5 = 3, so the metal begins right where the grass ends and there is no gap to fall through.
  Box("Metal", {0.f, -0.5f, 8.f}, {60.f, 1.f, 10.f}, "Metal");
  Player();
  EXPECT_EQ(walker->SurfaceTag(), "Grass");
  EXPECT_EQ(steps->SurfaceTag(), "Grass");
  keys().SetAxis(InputAxis::Vertical, 1.f);
  ASSERT_TRUE(StepUntil([&] { return Feet().z > 6.f; }, 120));
  // The walker and the footsteps each hold a tag of their own, so both are checked: a tag noticed
  // but not passed on would leave the steps on Grass.
  EXPECT_EQ(walker->SurfaceTag(), "Metal");
  EXPECT_EQ(steps->SurfaceTag(), "Metal");
}

}  // namespace
