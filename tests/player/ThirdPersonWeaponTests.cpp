/*
 * Tests a third-person weapon in the hand of a full body, from the call that fires it to what
 * appears in the scene. A test sets up the weapon's definition first, then has the body built and
 * the weapon shown, and fires it singly or automatically. Results are counted by object name:
 * impact clones, tracers, casings and projectiles. Effects outlive the shot that made them, so
 * tests with several cases clear them away between cases. Times are given in frames of 1/16 s
 * unless a test steps its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundations/Role.h"
#include "platform/render/LineRenderer.h"
#include "tests/player/fixtures/thirdperson/ThirdPersonRig.h"

namespace thirdpersontest {
namespace {

// Puts one weapon into a body's hand for each test. The definition must exist before the weapon is
// held, because the template is made by the definition's name.
class ThirdPersonWeaponTest : public ThirdPersonTest {
 protected:
  // A body at the origin facing +z with one weapon out.
  ThirdPersonWeaponController* Hold(const std::string& name, ViewType type = ViewType::Auto1, bool spawnPoint = true,
                                    bool barrel = false) {
    // The template is only the source: the controller returned at the end is the body's own
    // weapon, and that is the one to fire.
    ThirdPersonWeaponController* weaponTemplate = WeaponTemplate(name, type, spawnPoint, barrel);
    body = MakeBody({weaponTemplate});
    body.look->WeaponsIndex = weaponTemplate->WeaponID;
    Frame();  // the look shows it
    return body.look->CurrentWeapon();
  }
  // Replaced by each call that holds a weapon. The old body is not destroyed by that, so a test
  // holding several weapons must remove it.
  Body body;
};

TEST_F(ThirdPersonWeaponTest, AutomaticFireShootsAtTheRateAndTheFirstShotComesAtOnce) {
  Definition("Rifle")->ShootSettings.fireRate = 480.f;  // every 0.125 s: two frames
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), "Metal");
  weapon->Aim(Vector3(0.f, 0.f, 10.f));
  weapon->StartAutoShoot();
  EXPECT_EQ(Count("Metal(Clone)"), 1);
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kShoot));
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kFullAuto));
  Frames(16);  // one second: eight more
  EXPECT_EQ(Count("Metal(Clone)"), 9);
  weapon->StopAutoShoot();
  Frames(16);
  EXPECT_EQ(Count("Metal(Clone)"), 9);
  EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kShoot));
  // Off and on again inside one gap: a fresh first shot, then one loop at the rate, not two.
  weapon->StartAutoShoot();
  // One frame is 0.0625 s, half of the 0.125 s gap, so the loop of the first start is still
  // waiting when fire stops.
  Frame();
  weapon->StopAutoShoot();
  weapon->StartAutoShoot();
  Frames(16);
  // Nine from before, one first shot for each of the two starts, and eight from the loop in one
  // second. A loop surviving from the first start would add shots of its own.
  EXPECT_EQ(Count("Metal(Clone)"), 9 + 2 + 8);
  engine::DestroyImmediate(wall);
}

TEST_F(ThirdPersonWeaponTest, ImpactEffectsFollowTheSurfaceTag) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  struct Case {
    const char* tag;
    const char* effect;
    bool onUnit;  // the struck body is part of a unit with a skin
    bool tinted;  // the effect shows the unit's blood colour
  };
  const std::vector<Case> cases = {
      {"Metal (Static)", "MetalStatic(Clone)", false, false},
      {"Metal", "Metal(Clone)", false, false},
      {"Wood (Static)", "WoodStatic(Clone)", false, false},
      {"Wood", "Wood(Clone)", false, false},
      {"Plank", "Wood(Clone)", false, false},
      {"Concrete (Static)", "ConcreteStatic(Clone)", false, false},
      {"Concrete", "Concrete(Clone)", false, false},
      {"Dirt (Static)", "DirtStatic(Clone)", false, false},
      {"Dirt", "Dirt(Clone)", false, false},
      {"Enemy", "Blood(Clone)", true, true},
      {"EnemyHead", "Blood(Clone)", true, true},
      {"Enemy", "Blood(Clone)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << (c.onUnit ? " on a unit" : ""));
    GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), c.tag);
    // The same tag is tried with and without a unit around it: the effect is blood in both cases,
    // but the tint comes from the unit's skin, so without one there is none.
    if (c.onUnit) bloodtest::PutUnderSkin(*wall);
    weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
    EXPECT_EQ(Count(c.effect), 1);
    int all = 0;
    for (const char* name :
         {"MetalStatic(Clone)", "Metal(Clone)", "WoodStatic(Clone)", "Wood(Clone)", "ConcreteStatic(Clone)",
          "Concrete(Clone)", "DirtStatic(Clone)", "Dirt(Clone)", "Blood(Clone)"}) {
      all += Count(name);
    }
    // The expected effect was found once, so a total of 1 means that no other surface's effect
    // came with it. This matters for tags such as "Metal (Static)", which also contain a shorter
    // tag.
    EXPECT_EQ(all, 1);
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name() != "Blood(Clone)") continue;
      EXPECT_EQ(bloodtest::Tint(*t->gameObject()), c.tinted ? std::optional(bloodtest::kUnitBlood) : std::nullopt);
    }
    // Effects left behind would be counted in the next case. Clones with a parent are kept, so
    // nothing attached to the body is lost.
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name().ends_with("(Clone)") && t->parent() == nullptr)
        engine::DestroyImmediate(t->gameObject());
    }
    // A wall put under a unit is removed together with it by starting at the root; a plain wall is
    // its own root.
    engine::DestroyImmediate(wall->transform()->root()->gameObject());
  }
}

TEST_F(ThirdPersonWeaponTest, TracersAndImpactsOnlyWhereTheSwitchesAllow) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), "Concrete");
  struct Case {
    const char* name;
    bool tracer, impact, server;
    int tracers, impacts;
  };
  const std::vector<Case> cases = {
      {"both on", true, true, false, 1, 1},         {"tracers only", true, false, false, 1, 0},
      {"impacts only", false, true, false, 0, 1},   {"both off", false, false, false, 0, 0},
      {"dedicated server", true, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The switches are shared by the whole process, so each case sets all of them instead of
    // relying on the one before.
    Performance::ThirdPersonTracer = c.tracer;
    Performance::ThirdPersonImpact = c.impact;
    Performance::ThirdPersonWeaponCasing = true;
    if (c.server) {
      // Called after the switches are set to on, so the server case shows that these values do not
      // bring effects back on a dedicated server.
      Performance::SetServerPerformance();
      Role::SetProcess(Role::Process::DedicatedServer);
    }
    weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
    EXPECT_EQ(Count("tracer"), c.tracers);
    EXPECT_EQ(Count("Concrete(Clone)"), c.impacts);
    Frames(4);  // the tracer is gone two frames and 0.01 s later; the casing (delay 0) is out
    EXPECT_EQ(Count("tracer"), 0);
    // The casing has its own switch and appears even with tracers and impacts off; the server is
    // the exception.
    EXPECT_EQ(Count("Casing(Clone)"), c.server ? 0 : 1);
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name().ends_with("(Clone)") && t->parent() == nullptr)
        engine::DestroyImmediate(t->gameObject());
    }
    // The role belongs to the whole process and would otherwise carry over into later tests.
    Role::Reset();
  }
  engine::DestroyImmediate(wall);
}

TEST_F(ThirdPersonWeaponTest, ATracerStartsAtTheMuzzleAndReachesTheHitOrTheFullDistance) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), "Metal");
  weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
  GameObject* tracer = GameObject::Find("tracer");
  ASSERT_NE(tracer, nullptr);
  auto* trail = tracer->GetComponent<engine::TrailRenderer>();
  EXPECT_FLOAT_EQ(trail->startWidth(), 0.04f);
  // Before any frame has passed the tracer still stands at the muzzle; it is moved to its end on
  // the next one.
  EXPECT_NEAR(tracer->transform()->position().z, 0.5f, 1e-4f);  // the spawn point
  Frame();
  EXPECT_NEAR(tracer->transform()->position().z, 10.f - 0.25f, 1e-3f);  // the wall's face
  engine::DestroyImmediate(wall);
  // The lookup below goes by name, so the first tracer has to be gone or it could be found again.
  Frames(3);
  // Into the open: the end is the muzzle plus the unnormalised direction times the distance.
  weapon->SingleShoot(Vector3(0.f, 0.f, 1.5f));
  tracer = GameObject::Find("tracer");
  ASSERT_NE(tracer, nullptr);
  Frame();
  // The target at 1.5 minus the muzzle at 0.5 gives a direction of length 1, which the distance of
  // 100 stretches to an end at 100.5.
  EXPECT_NEAR(tracer->transform()->position().z, 0.5f + 1.f * 100.f, 1e-2f);
}

TEST_F(ThirdPersonWeaponTest, PuttingTheWeaponAwayTakesItsTracersWithIt) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
  // Confirms that a tracer is out at the moment the weapon is put away; without it, the final
  // count of 0 would prove nothing.
  ASSERT_EQ(Count("tracer"), 1);
  weapon->gameObject()->SetActive(false);
  Frames(3);
  EXPECT_EQ(Count("tracer"), 0);
}

TEST_F(ThirdPersonWeaponTest, ANaNTracerEndIsLoggedAndDrawsNothing) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  float nan = std::nanf("");
  // One NaN coordinate is enough: it passes through the arithmetic into the tracer's end point.
  weapon->SingleShoot(Vector3(nan, 0.f, 10.f));
  EXPECT_EQ(Count("tracer"), 0);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "point ins NaN"));
}

TEST_F(ThirdPersonWeaponTest, AShotgunSpreadsItsPelletsAroundTheMuzzleWhateverTheTarget) {
  auto settings = Definition("Shotgun");
  settings->ShootSettings.useShotgunSpread = true;
  settings->ShootSettings.pellets = 8;
  // The spread is a radius at depth 15. From the muzzle at 0.5, the wall's face at 15.25 is 14.75
  // away, where a pellet is at most 2 * 14.75 / 15, about 1.97, off the axis.
  settings->ShootSettings.spreadSize = 2.f;
  ThirdPersonWeaponController* weapon = Hold("Shotgun", ViewType::Shootgun);
  // A wide wall ahead and none behind: a target behind the body changes nothing.
  GameObject* wall = Wall(Vector3(0.f, 0.f, 15.5f), "Dirt", Vector3(10.f, 10.f, 0.5f));
  weapon->SingleShoot(Vector3(0.f, 0.f, -20.f));
  // All eight pellets hit the wall ahead although the target lies behind, so their direction comes
  // from the muzzle alone.
  EXPECT_EQ(Count("Dirt(Clone)"), 8);
  EXPECT_EQ(Count("tracer"), 8);
  for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
    if (t->gameObject()->name() != "Dirt(Clone)") continue;
    Vector3 p = t->position();
    // At depth 15 a pellet is at most 2 off the axis.
    EXPECT_LE(std::hypot(p.x, p.y), 2.f + 1e-3f);
  }
  engine::DestroyImmediate(wall);
}

TEST_F(ThirdPersonWeaponTest, AWeaponWithoutASpawnPointFlashesButCastsNoRay) {
  Definition("Pistol");
  ThirdPersonWeaponController* weapon = Hold("Pistol", ViewType::HandGun, false);
  GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), "Metal");
  weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
  EXPECT_EQ(Count("Metal(Clone)"), 0);
  EXPECT_EQ(Count("tracer"), 0);
  // The sound proves that the shot took place, so the missing impact and tracer are due to the
  // missing spawn point.
  EXPECT_TRUE(weapon->Components()->mainAudioSource->isPlaying());
  engine::DestroyImmediate(wall);
}

TEST_F(ThirdPersonWeaponTest, ProjectilesAndGrenadesLeaveTheSpawnPointInTime) {
  struct Case {
    const char* name;
    bool grenade;
    int framesToObject;  // 1/16 s frames
    bool reloads;
  };
  // A launcher fires at once and reloads 0.5 s later; a grenade leaves after 0.15 s, no reload.
  const std::vector<Case> cases = {{"Launcher", false, 0, true}, {"Grenade", true, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = Definition(c.name);
    settings->ShootSettings.projectileWeapon = !c.grenade;
    settings->ShootSettings.grenade = c.grenade;
    settings->ShootSettings.reloadTime = 0.5f;
    settings->ShootSettings.projectile = Effect(std::string(c.name) + "Shell");
    ThirdPersonWeaponController* weapon = Hold(c.name, c.grenade ? ViewType::Granade : ViewType::RPG);
    weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
    std::string clone = std::string(c.name) + "Shell(Clone)";
    // Counted before any frame runs: the launcher's shell must be there already, the grenade must
    // not.
    EXPECT_EQ(Count(clone), c.framesToObject == 0 ? 1 : 0);
    Frames(c.framesToObject);
    EXPECT_EQ(Count(clone), 1);
    EXPECT_FALSE(weapon->Components()->reloadAudioSource->isPlaying());
    // Eight frames are 0.5 s, just the launcher's reload time. The grenade has the same time set
    // but must stay silent.
    Frames(8);
    EXPECT_EQ(weapon->Components()->reloadAudioSource->isPlaying(), c.reloads);
    // The next case builds a new body, and this one would otherwise stay in the scene with its
    // weapon.
    engine::DestroyImmediate(body.root);
  }
}

TEST_F(ThirdPersonWeaponTest, AimSetsTheBodyPitchAndAStraightUpAimLeansOnTheWeaponsFacing) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  // The hand (the weapon's parent) is at the origin: up 5 over 10 ahead is 0.5 / 2.5.
  weapon->Aim(Vector3(0.f, 5.f, 10.f));
  EXPECT_FLOAT_EQ(weapon->targetBodyVertical(), 0.2f);
  // The target pitch is set at once, but the animator follows it over time; 32 frames give it 2 s
  // to arrive.
  Frames(32);
  EXPECT_NEAR(body.animator->GetFloat(ThirdPersonAnimator::kBodyVertical), 0.2f, 1e-3f);
  // Straight above: d.z is 0, so the weapon's forward (0, 0, 1) is added: 10 / 1 / 2.5.
  weapon->Aim(Vector3(0.f, 10.f, 0.f));
  // The pitch divides height by depth, so a depth of 0 would give infinity without the added
  // forward.
  EXPECT_TRUE(std::isfinite(weapon->targetBodyVertical()));
  EXPECT_FLOAT_EQ(weapon->targetBodyVertical(), 4.f);
}

TEST_F(ThirdPersonWeaponTest, AMinigunBarrelSpinsUpAndComesToRestSlowly) {
  auto settings = Definition("Minigun");
  settings->ShootSettings.minigun = true;
  ThirdPersonWeaponController* weapon = Hold("Minigun", ViewType::MashineGun, true, true);
  weapon->Spin = true;
  // The extra 6 s show that the speed stops at its limit instead of growing on.
  StepFrames(30 * 60, 1.f / 60.f);  // 30 s: 720 at 30 a second takes 24 s
  EXPECT_FLOAT_EQ(weapon->barrelSpeed(), 720.f);
  weapon->Spin = false;
  StepFrames(60, 1.f / 60.f);
  // One second of slowing takes off 30, the same rate as spinning up.
  EXPECT_NEAR(weapon->barrelSpeed(), 690.f, 0.05f);
  // From 690 the barrel needs 23 s to stop. One frame less leaves about 0.5, so it must still be
  // turning here.
  StepFrames(23 * 60 - 1, 1.f / 60.f);
  EXPECT_GT(weapon->barrelSpeed(), 0.f);
  // One frame uses up the rest; the second leaves room for rounding and shows that the speed stays
  // at 0 and does not turn negative.
  StepFrames(2, 1.f / 60.f);
  EXPECT_FLOAT_EQ(weapon->barrelSpeed(), 0.f);
}

TEST_F(ThirdPersonWeaponTest, ShowingOneWeaponHidesItsSiblingsAndLeavesTheBodyInItsPose) {
  Definition("Rifle", 1);
  Definition("Knife", 2);
  ThirdPersonWeaponController* rifle = WeaponTemplate("Rifle", ViewType::Rifle1);
  ThirdPersonWeaponController* knife = WeaponTemplate("Knife", ViewType::Melee);
  body = MakeBody({rifle, knife});
  // Weapons are chosen by their id, and the list is indexed the same way: entry 1 is the rifle and
  // entry 2 the knife.
  body.look->WeaponsIndex = 1;
  Frame();
  EXPECT_TRUE(body.look->Weapons[1]->gameObject()->activeSelf());
  EXPECT_EQ(body.animator->GetInteger(ThirdPersonAnimator::kWeaponType), 5);
  body.look->WeaponsIndex = 2;
  Frame();
  EXPECT_FALSE(body.look->Weapons[1]->gameObject()->activeSelf());
  EXPECT_TRUE(body.look->Weapons[2]->gameObject()->activeSelf());
  // Hiding the rifle and showing the knife happen in the same change, and the pose left at the end
  // must be the knife's.
  EXPECT_EQ(body.animator->GetInteger(ThirdPersonAnimator::kWeaponType), 10);
  EXPECT_EQ(body.animator->GetCurrentStateName(0), "Melee");
}

TEST_F(ThirdPersonWeaponTest, SingleShotAndReloadPulseTheirAnimatorBoolsAndPlayTheirSounds) {
  Definition("Rifle");
  ThirdPersonWeaponController* weapon = Hold("Rifle");
  weapon->SingleShoot(Vector3(0.f, 0.f, 10.f));
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kShoot));
  EXPECT_EQ(weapon->Components()->mainAudioSource->clip(), shootClip.get());
  Frame();
  EXPECT_EQ(body.animator->GetCurrentStateName(1), "Shoot");
  // With the frame above this makes 0.1875 s, past the 0.1 s for which the bool is held.
  Frames(2);
  EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kShoot));
  weapon->Reload();
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kReload));
  EXPECT_EQ(weapon->Components()->reloadAudioSource->clip(), reloadClip.get());
  Frame();
  EXPECT_EQ(body.animator->GetCurrentStateName(1), "Reload");
  Frames(2);
  EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kReload));
  // Once both pulses are over, the layer for shooting and reloading returns to its resting state.
  EXPECT_EQ(body.animator->GetCurrentStateName(1), "Aim");
}

}  // namespace
}  // namespace thirdpersontest

namespace thirdpersontest {
namespace {

// Uses the rig without a held weapon of its own; the test builds its body itself.
class ThirdPersonWeaponLifeTest : public ThirdPersonTest {};

TEST_F(ThirdPersonWeaponLifeTest, ADisabledWeaponStopsFiringAndFiresAtItsRateWhenBackInHand) {
  Definition("Rifle")->ShootSettings.fireRate = 480.f;  // two frames a shot
  ThirdPersonWeaponController* weaponTemplate = WeaponTemplate("Rifle", ViewType::Auto1);
  Body body = MakeBody({weaponTemplate});
  body.look->WeaponsIndex = weaponTemplate->WeaponID;
  Frame();
  ThirdPersonWeaponController* weapon = body.look->CurrentWeapon();
  GameObject* wall = Wall(Vector3(0.f, 0.f, 10.f), "Metal");
  weapon->Aim(Vector3(0.f, 0.f, 10.f));
  weapon->StartAutoShoot();
  // Only the component is disabled, not its object. This falls into the gap after the first shot,
  // so the loop has a shot pending that must not come.
  weapon->SetEnabled(false);
  // Half a second would be enough for four more shots at this rate.
  Frames(8);
  EXPECT_EQ(Count("Metal(Clone)"), 1);
  weapon->SetEnabled(true);
  // Fire was never stopped by a call, so disabling must also have ended the firing state, or this
  // start would be ignored as a repeat.
  weapon->StartAutoShoot();
  Frames(16);
  // One shot from before the weapon was disabled, one at once on the new start, and eight from a
  // single loop in one second.
  EXPECT_EQ(Count("Metal(Clone)"), 1 + 1 + 8);
  engine::DestroyImmediate(wall);
}

}  // namespace
}  // namespace thirdpersontest
