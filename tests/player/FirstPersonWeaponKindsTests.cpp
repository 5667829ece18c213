// What other players see of the weapon in hand (continuous fire, spin-up) and the minigun's and
// flamethrower's own state while fire is held and released.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "tests/support/player/WeaponTestRig.h"

namespace weapontest {
namespace {

class FirstPersonWeaponKindsTest : public WeaponTest {};

TEST_F(FirstPersonWeaponKindsTest, OthersSeeContinuousFireOnlyFromAutomaticGunsSpunMinigunsAndFlamethrowers) {
  struct Case {
    const char* name;
    std::function<void(WeaponSettings&)> make;
    bool shooting;
  };
  const std::vector<Case> cases = {
      {"automatic rifle", [](WeaponSettings& w) { w.ShootSettings.automaticFire = true; }, true},
      {"pistol", [](WeaponSettings&) {}, false},
      {"shotgun", [](WeaponSettings& w) { w.ShootSettings.useShotgunSpread = true; }, false},
      {"flamethrower", [](WeaponSettings& w) { w.ShootSettings.flamethrower = true; }, true},
      {"minigun, spun up", [](WeaponSettings& w) { w.ShootSettings.minigun = true; }, true},
  };
  // With autoshoot off, HoldFire is the one thing that requests fire, which lets the check before
  // it expect no shooting.
  PlayerConfig::DisableAutoshoot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = Definition(c.name);
    // A flamethrower uses two rounds in its first frame, so a large magazine outlasts the three
    // frames below. An empty one would turn Shooting() false by itself and hide the difference
    // between the kinds.
    settings->ShopSettings.MaxAmmoInMag = 100;
    c.make(*settings);
    Equip(settings);
    EXPECT_FALSE(weapon->Shooting());  // nothing requested
    HoldFire(true);
    // One frame would be too short for the minigun, which spins up before its first shot; after
    // three each kind has had the time to show its state.
    Frames(3);
    EXPECT_EQ(weapon->Shooting(), c.shooting);
    // An empty magazine shows no fire, whatever the kind.
    weapon->SetCurrentAmmo(0);
    EXPECT_FALSE(weapon->Shooting());
    HoldFire(false);
    // The next kind gets its own player and weapon, so this one goes first, and the frame lets the
    // removal settle.
    engine::DestroyImmediate(player);
    Frame();
  }
}

TEST_F(FirstPersonWeaponKindsTest, AMinigunSpinsWhileFireIsHeldEvenReloadingAndStopsWhenReleased) {
  auto settings = Definition("m134");
  settings->ShootSettings.minigun = true;
  settings->ShopSettings.MaxAmmoInMag = 100;
  Equip(settings);
  HoldFire(true);
  Frame();
  EXPECT_TRUE(weapon->SpinUp());
  EXPECT_TRUE(anim->GetBool("Spin Up"));
  EXPECT_EQ(weapon->AmmoInMag(), 100);  // not spun yet: no shot
  // The first shot comes somewhere in these three frames. The check asks just for fewer than 100
  // rounds, so it does not depend on the exact spin-up time.
  Frames(3);
  EXPECT_LT(weapon->AmmoInMag(), 100);
  // A reload does not stop the barrels; it does stop the shots.
  weapon->Reload();
  Frame();
  ASSERT_TRUE(weapon->isReloading());
  EXPECT_TRUE(weapon->SpinUp());
  // Letting go of the trigger is what ends the spin; the weapon's flag and the animator's bool
  // must both follow on the next frame.
  HoldFire(false);
  Frame();
  EXPECT_FALSE(weapon->SpinUp());
  EXPECT_FALSE(anim->GetBool("Spin Up"));
}

TEST_F(FirstPersonWeaponKindsTest, AFlamethrowerBurnsWithSmokeAndLightOnlyWhileFireIsHeld) {
  auto settings = Definition("flamer");
  settings->ShootSettings.flamethrower = true;
  settings->ShopSettings.MaxAmmoInMag = 100;
  Equip(settings);
  GameObject* smokeObject = GameObject::Create("Smoke", components->transform());
  auto* smoke = smokeObject->AddComponent<engine::ParticleSystem>();
  // Smoke and light both start switched off, so finding them on after one frame shows that the
  // weapon did it.
  smoke->SetPlayOnAwake(false);
  components->smokeParticles = smoke;
  GameObject* lightObject = GameObject::Create("Flash", components->transform());
  auto* light = lightObject->AddComponent<engine::Light>();
  components->lightFlash = light;
  light->SetEnabled(false);
  HoldFire(true);
  Frame();
  EXPECT_TRUE(smoke->isPlaying());
  EXPECT_TRUE(light->enabled());
  EXPECT_TRUE(components->mainAudioSource->isPlaying());
  // One frame of flame costs two rounds: 100 - 2 = 98.
  EXPECT_EQ(weapon->AmmoInMag(), 98);
  HoldFire(false);
  Frame();
  EXPECT_FALSE(smoke->isPlaying());
  EXPECT_FALSE(light->enabled());
  EXPECT_FALSE(components->mainAudioSource->isPlaying());
}

TEST_F(FirstPersonWeaponKindsTest, AddMagPutsOneMagazineIntoTheReserveUpToTheCapacity) {
  Equip(Definition("rifle"));  // 30 + 90 of 120
  // 10 in the magazine and 20 in reserve make exactly one full magazine. The refill therefore
  // leaves the reserve at 0, and the 30 found afterwards are the added magazine alone.
  weapon->SetCurrentAmmo(10);
  weapon->SetAmmoInPack(20);
  weapon->AddMag();  // refill to 30 + 0, then one magazine more
  EXPECT_EQ(weapon->AmmoInMag(), 30);
  EXPECT_EQ(weapon->AmmoInPack(), 30);
  weapon->SetAmmoInPack(75);
  weapon->AddMag();  // 30 + 75 + 30 would pass 120: the reserve stops at 90
  EXPECT_EQ(weapon->AmmoInPack(), 90);
  weapon->AddMag();  // full: nothing more
  EXPECT_EQ(weapon->AmmoInPack(), 90);
  EXPECT_TRUE(weapon->AmmoIsFull());
}

}  // namespace
}  // namespace weapontest
