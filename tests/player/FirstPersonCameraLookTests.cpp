/*
 * Checks the player's camera look: turning and pitching from the mouse, eye height, head bob, the
 * dip on landing, the audio listener and the timing of footsteps. Tests lay a floor first, then
 * create the player, set input axes or keys that hold until changed, and run frames. Yaw is read
 * from the body and pitch from the head, while bob and dip show on the camera below it. The look
 * also depends on its neighbours: control locks and death stop it, the controller's height moves
 * the eyes, and the walker's ground contact and surface decide the steps.
 */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonCameraLook.h"
#include "tests/player/fixtures/movement/MovementScene.h"

namespace {

using engine::GameObject;
using engine::InputAxis;
using engine::KeyCode;
using engine::Vector3;
using movementtest::MovementTest;

class FirstPersonCameraLookTest : public MovementTest {
 protected:
  engine::Transform* Head() const { return look->PlayerHead.get(); }
  engine::Transform* Camera() const { return look->headBob.MainCamera.get(); }
  // The head's pitch in degrees, positive up.
  float Pitch() const { return -FirstPersonCameraLook::ConvertAngle(Head()->localEulerAngles().x); }
  float Yaw() const { return body->transform()->eulerAngles().y; }
  engine::AudioSource* StepSource() const { return look->gameObject()->GetComponent<engine::AudioSource>(); }
  // Mouse movement of this frame (times the input source's mouse sensitivity, 50).
  void Mouse(float x, float y) {
    keys().SetAxis(InputAxis::MouseX, x);
    keys().SetAxis(InputAxis::MouseY, y);
  }
  // The body's turn over `frames`, unwrapped.
  float TurnOver(int frames) {
    float total = 0.f;
    float last = Yaw();
    for (int i = 0; i < frames; ++i) {
      Step();
      float now = Yaw();
      // The remainder lies within -180 to 180, so going from 359 to 1 counts as 2 degrees and not
      // as -358. It holds as long as one frame turns the body by less than half a circle.
      float delta = std::remainder(now - last, 360.f);
      total += delta;
      last = now;
    }
    return total;
  }
};

TEST(FirstPersonCameraLookConvertAngle, AnglesAboveNinetyBecomeNegative) {
  struct Case {
    float angle, converted;
  };
  // Angles above 90 lose a full turn, so 350 becomes -10 while 90 itself stays. The result is a
  // usable pitch only for angles that stand for -90 to 90: 90.5 turns into -269.5.
  const Case cases[] = {{0.f, 0.f},     {45.f, 45.f},   {90.f, 90.f},   {90.5f, -269.5f},
                        {270.f, -90.f}, {300.f, -60.f}, {350.f, -10.f}, {-30.f, -30.f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FirstPersonCameraLook::ConvertAngle(c.angle), c.converted) << c.angle;
}

TEST_F(FirstPersonCameraLookTest, PitchStopsAtItsLimits) {
  struct Case {
    float minimum, maximum, mouseY, pitch;
  };
  const Case cases[] = {
      {-60.f, 60.f, 0.2f, 60.f},
      {-60.f, 60.f, -0.2f, -60.f},
      {-30.f, 80.f, 0.2f, 80.f},
      {-30.f, 80.f, -0.2f, -30.f},
  };
  Floor();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " input " << c.mouseY);
    // Each case gets a new player and destroys it at the end, so no pitch or smoothed input
    // carries over.
    GameObject* player = Player();
    look->MinimumY = c.minimum;
    look->MaximumY = c.maximum;
    Mouse(0.f, c.mouseY);
    Run(3.f);  // far beyond the limit: some 2 degrees a frame
    // RotationY is the look's own number and Pitch is read back from the head's transform, hence
    // the wider tolerance below.
    EXPECT_NEAR(look->RotationY(), c.pitch, 1e-4f);
    EXPECT_NEAR(Pitch(), c.pitch, 1e-2f);
    keys().Clear();
    engine::DestroyImmediate(player);
  }
}

TEST_F(FirstPersonCameraLookTest, TheBodyTurnHasNoLimitAndTheHeadOnlyPitches) {
  Floor();
  Player();
  Mouse(0.2f, 0.f);
  // Input 10 a frame, sensitivity 2: one degree a frame once the smoothing has caught up.
  float turned = TurnOver(600);
  EXPECT_GT(turned, 500.f);
  // 600 frames at two degrees make 1200. The smoothing costs about 2.8 degrees at the start, well
  // within the tolerance.
  EXPECT_NEAR(turned, 1200.f, 20.f);
  EXPECT_NEAR(Pitch(), 0.f, 1e-3f);
  EXPECT_NEAR(Head()->localEulerAngles().y, 0.f, 1e-3f);
}

TEST_F(FirstPersonCameraLookTest, FiringTurnsAtTheShootSensitivity) {
  struct Case {
    bool firing;
    float degreesPerFrame;
  };
  // An input of 10 times a tenth of the sensitivity: 2 gives two degrees a frame, 1 gives one.
  const Case cases[] = {{false, 2.f}, {true, 1.f}};  // LookSensitivity 2, ShootSensitivity 1
  Floor();
  Player();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firing ? "firing" : "not firing");
    keys().SetKey(KeyCode::Mouse0, c.firing);
    Mouse(0.2f, 0.f);
    Run(1.f);  // the smoothing catches up
    EXPECT_NEAR(TurnOver(10) / 10.f, c.degreesPerFrame, 1e-3f);
  }
}

TEST_F(FirstPersonCameraLookTest, TheLookInputIsSmoothed) {
  Floor();
  Player();
  Mouse(0.2f, 0.f);  // 10 a frame
  // The first frame moves Smooth x frame time of the way: 25/60 of 10, times 2/10 degrees.
  EXPECT_NEAR(TurnOver(1), 10.f * 25.f / 60.f * 0.2f, 1e-3f);
  // A higher smoothing speed catches up at once.
  Mouse(0.f, 0.f);
  Run(1.f);
  // 120 / 60 would be twice the way. The turn is still 2 degrees and not 4, so the blend stops at
  // the target.
  look->Smooth = 120.f;
  Mouse(0.2f, 0.f);
  EXPECT_NEAR(TurnOver(1), 2.f, 1e-3f);
}

TEST_F(FirstPersonCameraLookTest, WithoutControlTheLookFollowsWhereverTheHeadWasTurned) {
  struct Case {
    float headPitch, rotationY;
  };
  // The last two lie outside the limits of 60 either way, so the look takes over the limit and not
  // the head's own angle.
  const Case cases[] = {{30.f, 30.f}, {-20.f, -20.f}, {80.f, 60.f}, {-85.f, -60.f}};
  Floor();
  Player();
  GameObject* cutscene = GameObject::Create("Cutscene");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "head pitched " << c.headPitch);
    input->DisableControl(cutscene);
    // A positive x angle looks down, so the sign is turned to match Pitch, which is positive
    // upwards.
    Head()->SetLocalEulerAngles({-c.headPitch, 0.f, 0.f});
    Mouse(0.2f, 0.2f);  // ignored while locked
    float yaw = Yaw();
    Step();
    EXPECT_NEAR(look->RotationY(), c.rotationY, 1e-2f);
    EXPECT_NEAR(Yaw(), yaw, 1e-4f);
    // The mouse is set to zero before the next frame, so any jump seen there would come from the
    // handover and not from new input.
    input->EnableControl(cutscene);
    Mouse(0.f, 0.f);
    Step();
    // The look goes on from there, without a jump.
    EXPECT_NEAR(Pitch(), c.rotationY, 0.5f);
  }
}

TEST_F(FirstPersonCameraLookTest, ADeadPlayerDoesNotLook) {
  Floor();
  GameObject* player = Player();
  auto* hitPoints = player->GetComponent<CharacterHitPoints>();
  ASSERT_NE(hitPoints, nullptr);
  // The mouse input set below stays on through death and respawn. The same input that does nothing
  // for a dead player must turn a living one.
  hitPoints->Kill(DamageImpact{});
  Mouse(0.2f, 0.2f);
  float yaw = Yaw();
  Run(0.5f);
  EXPECT_NEAR(Yaw(), yaw, 1e-4f);
  EXPECT_NEAR(look->RotationY(), 0.f, 1e-4f);
  hitPoints->Respawn();
  Run(0.5f);
  // Half a second turns the body by at most some 60 degrees, so the shortest difference is the
  // real one.
  EXPECT_GT(std::abs(std::remainder(Yaw() - yaw, 360.f)), 10.f);
  EXPECT_GT(look->RotationY(), 10.f);
}

TEST_F(FirstPersonCameraLookTest, TheEyesFollowTheControllersHeight) {
  Floor();
  Player();
  // Standing: centre 0, height 2: eyes at 0.75.
  EXPECT_NEAR(Head()->localPosition().y, 0.75f, 1e-3f);
  // Both heights put the eyes 0.25 below the controller's top: 0 + 1 - 0.25 standing, -0.5 + 0.5 -
  // 0.25 crouched.
  keys().PressKey(KeyCode::C);
  Run(1.f);
  // Crouched: centre -0.5, height 1: eyes at -0.25.
  EXPECT_NEAR(Head()->localPosition().y, -0.25f, 1e-3f);
  keys().ReleaseKey(KeyCode::C);
  Run(1.f);
  EXPECT_NEAR(Head()->localPosition().y, 0.75f, 1e-3f);
}

TEST_F(FirstPersonCameraLookTest, VelocityIsThePlayersMovementPerPhysicsStep) {
  Floor();
  Player();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  Run(0.5f);
  // The body faces along z, so walking forward shows up in z alone. The value matches walkSpeed,
  // which makes it units per second.
  EXPECT_NEAR(look->velocity.z, walker->walkSpeed, 0.05f);
  EXPECT_NEAR(look->velocity.x, 0.f, 0.05f);
  EXPECT_EQ(look->velocityPublic(), look->velocity);
  keys().Clear();
  Run(0.5f);
  EXPECT_NEAR(glm::length(look->velocity), 0.f, 0.05f);
}

TEST_F(FirstPersonCameraLookTest, WalkingBobsTheCameraAndStandingStillBringsItBack) {
  Floor();
  Player();
  Vector3 rest = Camera()->localPosition();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  // The extremes start at the rest position, so they measure the whole range the camera covers,
  // rest included.
  float low = rest.y, high = rest.y, left = rest.x, right = rest.x;
  for (int i = 0; i < 180; ++i) {
    Step();
    low = std::min(low, Camera()->localPosition().y);
    high = std::max(high, Camera()->localPosition().y);
    left = std::min(left, Camera()->localPosition().x);
    right = std::max(right, Camera()->localPosition().x);
  }
  EXPECT_GT(high - low, 0.02f);
  // Sways from side to side (its rest is one side: the sway is not faded out).
  EXPECT_NEAR(right - left, 2.f * look->headBob.BobSideMovement, 0.01f);
  EXPECT_GT(look->headBobCyclePublic(), 2.f);
  keys().Clear();
  // Read after the keys are cleared but before any frame runs. Standing still must stop the cycle
  // about where it is, not wind it back to zero.
  float cycle = look->headBobCyclePublic();
  Run(8.f);
  EXPECT_NEAR(look->headBobCyclePublic(), cycle, 0.05f);
  EXPECT_NEAR(Camera()->localPosition().y, rest.y, 0.01f);
}

TEST_F(FirstPersonCameraLookTest, ALandingDipsTheCameraAndTheSpringSettlesExactly) {
  Floor();
  // The false lets the player start in mid-air instead of settled on the floor, so the landing
  // happens under the test's eyes.
  Player({0.f, 4.f, 0.f}, false);
  Step();
  // Taken while still falling, after one frame has set the camera up and before the landing can
  // move it.
  Vector3 rest = Camera()->localPosition();
  ASSERT_TRUE(StepUntil([&] { return walker->IsGrounded(); }, 200));
  float lowest = rest.y;
  float tilt = 0.f;
  // Half a second from first contact is enough to catch the lowest point, which no single frame is
  // sure to show.
  for (int i = 0; i < 30; ++i) {
    Step();
    lowest = std::min(lowest, Camera()->localPosition().y);
    tilt = std::max(tilt, FirstPersonCameraLook::ConvertAngle(Camera()->localEulerAngles().x));
  }
  EXPECT_LT(lowest, rest.y - 0.1f);
  EXPECT_GT(tilt, 1.f);  // nods down with the dip
  Run(3.f);
  // Exact equality on purpose: the spring has to end on the rest height, not merely come close to
  // it.
  EXPECT_EQ(Camera()->localPosition().y, rest.y);
  EXPECT_NEAR(FirstPersonCameraLook::ConvertAngle(Camera()->localEulerAngles().x), 0.f, 1e-4f);
}

TEST_F(FirstPersonCameraLookTest, OnlyThePlayersCameraListens) {
  GameObject* other = GameObject::Create("Spectator");
  auto* spectator = other->AddComponent<engine::AudioListener>();
  // The spectator is the current listener beforehand, so it is the player's arrival that switches
  // it off.
  ASSERT_EQ(engine::AudioListener::Current(), spectator);
  Floor();
  GameObject* player = Player();
  EXPECT_FALSE(spectator->enabled());
  auto* mine = Camera()->GetComponent<engine::AudioListener>();
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->enabled());
  EXPECT_EQ(engine::AudioListener::Current(), mine);
  (void)player;
}

class FirstPersonCameraLookStepsTest : public FirstPersonCameraLookTest {
 protected:
  // Call this after Player, because the step records belong to the player's own component. Three
  // clips a surface leave a choice even when the last one is barred.
  void SetUpSurfaces() {
    FootSteps::Footsteps grass{"Grass", {Clip("Grass1"), Clip("Grass2"), Clip("Grass3")}};
    FootSteps::Footsteps metal{"Metal", {Clip("Metal1"), Clip("Metal2"), Clip("Metal3")}};
    steps->footsteps = {grass, metal};
  }
  // The clips the step source starts over `frames`: a step starts the source again (its clips
  // are shorter than the time between two steps).
  std::vector<std::string> StepsOver(int frames) {
    std::vector<std::string> played;
    // The state before the first frame is kept so that a clip already under way is not counted as
    // a new step.
    bool wasPlaying = StepSource()->isPlaying();
    float lastTime = StepSource()->time();
    engine::AudioClip* lastClip = StepSource()->clip();
    for (int i = 0; i < frames; ++i) {
      Step();
      engine::AudioSource* source = StepSource();
      engine::AudioClip* clip = source->clip();
      // Any of three signs marks a start: sound after silence, a playing time that jumped back, or
      // another clip. The time check is what catches a clip that starts again while still playing.
      bool started = source->isPlaying() && (!wasPlaying || source->time() < lastTime || clip != lastClip);
      if (started && clip != nullptr) played.push_back(clip->name());
      wasPlaying = source->isPlaying();
      lastTime = source->time();
      lastClip = clip;
    }
    return played;
  }
};

TEST_F(FirstPersonCameraLookStepsTest, StepsComeFromTheSurfaceWalkedOnWithoutRepeats) {
  // Grass up to z 3, metal beyond.
  Box("Grass", {0.f, -0.5f, -10.f}, {60.f, 1.f, 26.f}, "Grass");
  // The boxes meet at z 3: -10 + 13 on one side, 18 - 15 on the other. The metal reaches z 33,
  // room enough for the whole walk.
  Box("Metal", {0.f, -0.5f, 18.f}, {60.f, 1.f, 30.f}, "Metal");
  Player({0.f, 0.f, -6.f});
  SetUpSurfaces();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  std::vector<std::string> onGrass = StepsOver(60);
  // About 2.6 steps a second at walking speed.
  EXPECT_GE(onGrass.size(), 2u);
  EXPECT_LE(onGrass.size(), 4u);
  for (const std::string& name : onGrass) EXPECT_EQ(name.rfind("Grass", 0), 0u) << name;
  // Going one unit past the border keeps the last grass step out of the metal count.
  ASSERT_TRUE(StepUntil([&] { return Feet().z > 4.f; }, 200));
  // Four seconds at 2.6 steps make about ten, so eight leaves some slack.
  std::vector<std::string> onMetal = StepsOver(240);
  EXPECT_GE(onMetal.size(), 8u);
  for (const std::string& name : onMetal) EXPECT_EQ(name.rfind("Metal", 0), 0u) << name;
  std::set<std::string> distinct(onMetal.begin(), onMetal.end());
  EXPECT_GE(distinct.size(), 2u);
}

TEST_F(FirstPersonCameraLookStepsTest, StandingStillAndFlyingMakeNoSteps) {
  Floor("Grass");
  Player();
  SetUpSurfaces();
  EXPECT_TRUE(StepsOver(120).empty());
  keys().SetAxis(InputAxis::Vertical, 1.f);
  Run(0.5f);
  keys().PressKey(KeyCode::Space);
  ASSERT_TRUE(StepUntil([&] { return !walker->IsGrounded(); }, 10));
  keys().ReleaseKey(KeyCode::Space);
  std::vector<std::string> inTheAir;
  while (!walker->IsGrounded()) {
    // One frame at a time, because the ground check afterwards decides whether that frame's steps
    // count. A longer stretch would mix flight and landing.
    std::vector<std::string> now = StepsOver(1);
    // The frame that lands may step.
    if (!walker->IsGrounded()) inTheAir.insert(inTheAir.end(), now.begin(), now.end());
  }
  EXPECT_TRUE(inTheAir.empty());
}

TEST_F(FirstPersonCameraLookStepsTest, TheFirstStepAfterALandingIsTheSurfacesFirstClip) {
  Floor("Grass");
  Player();
  SetUpSurfaces();
  keys().SetAxis(InputAxis::Vertical, 1.f);
  // Steps must have been played before the jump, so that the record's first clip is the last one
  // heard.
  Run(1.f);
  keys().PressKey(KeyCode::Space);
  ASSERT_TRUE(StepUntil([&] { return !walker->IsGrounded(); }, 10));
  keys().ReleaseKey(KeyCode::Space);
  // The clip first in the record now: the step played last (each play moves its clip to the
  // front), which a plain step would never repeat.
  const FootSteps::Footsteps* grass = steps->CurrentFootsteps();
  ASSERT_NE(grass, nullptr);
  // The name is copied now, since the steps after the landing change the order of the clips.
  std::string first = grass->StepSounds[0]->name();
  std::vector<std::string> after = StepsOver(90);  // the flight takes 0.8 s
  ASSERT_TRUE(walker->IsGrounded());
  // Some 0.7 s of the 1.5 s remain after the flight, enough for the landing step and a plain one.
  // The pair shows both rules: the landing repeats the last clip, the next step does not.
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], first);
  EXPECT_NE(after[1], first);
}

}  // namespace
