#include <gtest/gtest.h>

#include "player/WeaponLoadout.h"
#include "tests/support/player/WeaponTestRig.h"

namespace weapontest {
namespace {

class FirstPersonWeaponAmmoTest : public WeaponTest {};

TEST_F(FirstPersonWeaponAmmoTest, InitAmmoFillsTheMagazineAndTheReserveForANewLife) {
  struct Case {
    const char* name;
    bool melee;
    int magazine;
    int maxUnit;
    int inMag;
    int inPack;
  };
  for (const Case& c : {Case{"rifle", false, 30, 4, 30, 90}, Case{"melee", true, 30, 4, 1, 0},
                        Case{"no magazines", false, 30, 0, 0, 0}, Case{"one magazine", false, 8, 1, 8, 0}}) {
    SCOPED_TRACE(c.name);
    auto settings = Definition(c.name);
    settings->MeleeSettings.isMeleeWeapon = c.melee;
    settings->ShopSettings.MaxAmmoInMag = c.magazine;
    settings->ShopSettings.maxUnit = c.maxUnit;
    Equip(settings);
    EXPECT_EQ(weapon->AmmoInMag(), c.inMag);
    EXPECT_EQ(weapon->AmmoInPack(), c.inPack);
    // The weapon in hand publishes both.
    EXPECT_EQ(Hud(hud().AmmoInMag), c.inMag);
    EXPECT_EQ(Hud(hud().AmmoInPack), c.inPack);
    EXPECT_EQ(hud().SelectedWeapon.Value().get(), weapon);
    engine::DestroyImmediate(player);
  }
}

TEST_F(FirstPersonWeaponAmmoTest, RefillMovesWhatTheReserveHoldsIntoTheMagazine) {
  struct Case {
    int inMag, inPack, wantMag, wantPack;
  };
  Equip(Definition("rifle"));
  // 25 + 10: the reserve alone cannot fill the magazine, but together they exceed it.
  for (const Case& c : {Case{5, 10, 15, 0}, Case{5, 40, 30, 15}, Case{0, 0, 0, 0}, Case{30, 0, 30, 0},
                        Case{-3, 50, 30, 20}, Case{0, 30, 30, 0}, Case{25, 10, 30, 5}}) {
    SCOPED_TRACE(testing::Message() << c.inMag << " + " << c.inPack);
    weapon->SetCurrentAmmo(c.inMag);
    weapon->SetAmmoInPack(c.inPack);
    weapon->RefillAmmo();
    EXPECT_EQ(weapon->AmmoInMag(), c.wantMag);
    EXPECT_EQ(weapon->AmmoInPack(), c.wantPack);
    EXPECT_EQ(Hud(hud().AmmoInMag), c.wantMag);
    EXPECT_EQ(Hud(hud().AmmoInPack), c.wantPack);
  }
}

TEST_F(FirstPersonWeaponAmmoTest, AmmoIsFullCountsMagazineAndReserveTogether) {
  Equip(Definition("rifle"));  // 4 magazines of 30
  weapon->SetCurrentAmmo(20);
  weapon->SetAmmoInPack(100);
  EXPECT_TRUE(weapon->AmmoIsFull());
  weapon->SetAmmoInPack(99);
  EXPECT_FALSE(weapon->AmmoIsFull());
  // A purchase tops the reserve up and, in hand, reloads the magazine.
  int reloads = weapon->ReloadIndex();
  weapon->RefreshWeaponAmmo();
  EXPECT_EQ(weapon->AmmoInPack(), 100);
  EXPECT_EQ(weapon->ReloadIndex(), reloads + 1);
}

TEST_F(FirstPersonWeaponAmmoTest, InsertAmmoNeedsMoreInReserveThanItTakesAndNeverOverfillsTheMagazine) {
  Equip(Definition("shotgun"));
  weapon->SetCurrentAmmo(25);
  weapon->SetAmmoInPack(3);
  weapon->InsertAmmo(3);  // exactly the reserve: nothing
  EXPECT_EQ(weapon->AmmoInMag(), 25);
  EXPECT_EQ(weapon->AmmoInPack(), 3);
  weapon->ReloadFinish();  // the last step of the reload fills from what is left
  EXPECT_EQ(weapon->AmmoInMag(), 28);
  EXPECT_EQ(weapon->AmmoInPack(), 0);

  weapon->SetCurrentAmmo(28);
  weapon->SetAmmoInPack(10);
  weapon->InsertAmmo(5);  // two fit: three go back
  EXPECT_EQ(weapon->AmmoInMag(), 30);
  EXPECT_EQ(weapon->AmmoInPack(), 8);
  EXPECT_EQ(Hud(hud().AmmoInPack), 8);
}

TEST_F(FirstPersonWeaponAmmoTest, AnEmptiedMagazineReloadsInTheSameFrameAndTheReloadStateGatesFire) {
  auto settings = Definition("pistol");
  settings->ShopSettings.MaxAmmoInMag = 2;
  settings->ShopSettings.maxUnit = 3;  // 2 + 4
  Equip(settings);
  HoldFire(true);
  Frame();  // first shot
  EXPECT_EQ(weapon->AmmoInMag(), 1);
  Frames(2);  // 480 a minute: 0.125 s between shots is not enough, it must be more
  EXPECT_EQ(weapon->AmmoInMag(), 1);
  Frame();  // the second shot, and the reload with it
  EXPECT_EQ(weapon->AmmoInMag(), 0);
  EXPECT_EQ(weapon->ReloadIndex(), 1);
  EXPECT_EQ(State(), "Reload");
  EXPECT_TRUE(components->reloadAudioSource->isPlaying());
  EXPECT_EQ(anim->GetInteger("NeedInsert"), 2);

  // One second of "Reload" with fire held: no shot, no second reload.
  for (int i = 0; i < 15; ++i) {
    Frame();
    EXPECT_EQ(weapon->AmmoInMag(), 0) << "frame " << i;
    EXPECT_TRUE(weapon->isReloading());
  }
  HoldFire(false);
  Frames(2);  // the state is over: the next check refills the magazine
  EXPECT_FALSE(weapon->isReloading());
  EXPECT_EQ(weapon->AmmoInMag(), 2);
  EXPECT_EQ(weapon->AmmoInPack(), 2);
  EXPECT_EQ(Hud(hud().AmmoInMag), 2);
  EXPECT_EQ(weapon->ReloadIndex(), 1);
}

TEST_F(FirstPersonWeaponAmmoTest, ManualReloadOnlyWhenTheMagazineLacksAndTheReserveHas) {
  struct Case {
    const char* name;
    int inMag;
    int inPack;
    bool reloads;
  };
  for (const Case& c :
       {Case{"half empty", 10, 30, true}, Case{"full", 30, 30, false}, Case{"no reserve", 10, 0, false}}) {
    SCOPED_TRACE(c.name);
    Equip(Definition("rifle"));
    weapon->SetCurrentAmmo(c.inMag);
    weapon->SetAmmoInPack(c.inPack);
    PressKey(engine::KeyCode::R, true);
    Frame();
    PressKey(engine::KeyCode::R, false);
    EXPECT_EQ(weapon->ReloadIndex(), c.reloads ? 1 : 0);
    Frames(20);
    EXPECT_EQ(weapon->AmmoInMag(), c.reloads ? 30 : c.inMag);
    engine::DestroyImmediate(player);
  }
}

TEST_F(FirstPersonWeaponAmmoTest, AShellByShellReloadInterruptedByFireKeepsTheShellsAlreadyIn) {
  auto settings = Definition("pump");
  settings->ShootSettings.useShotgunSpread = true;
  settings->ShootSettings.pellets = 1;
  settings->ReloadSettings.usesInsert = true;
  settings->ShopSettings.MaxAmmoInMag = 6;
  Equip(settings, true);
  weapon->SetCurrentAmmo(2);
  weapon->SetAmmoInPack(10);

  PressKey(engine::KeyCode::R, true);
  Frame();
  PressKey(engine::KeyCode::R, false);
  ASSERT_EQ(State(), "Reload");
  EXPECT_EQ(anim->GetInteger("NeedInsert"), 4);
  // A shell every half second, the first a quarter second in.
  Frames(5);
  EXPECT_EQ(weapon->AmmoInMag(), 3);
  Frames(8);
  EXPECT_EQ(weapon->AmmoInMag(), 4);
  EXPECT_EQ(weapon->AmmoInPack(), 8);

  // The player touches fire: the loop stops at its next way out, after the shell under way.
  HoldFire(true);
  Frame();
  HoldFire(false);
  EXPECT_TRUE(anim->GetBool("StopReload"));
  EXPECT_EQ(weapon->AmmoInMag(), 4);  // no shot while reloading
  ASSERT_TRUE(StepUntil([&] { return !weapon->isReloading(); }, 16, kFrame));
  EXPECT_EQ(State(), "Idle");
  EXPECT_EQ(weapon->AmmoInMag(), 5);  // the shells inserted stay, the last one never comes
  EXPECT_EQ(weapon->AmmoInPack(), 7);
  EXPECT_EQ(anim->GetInteger("NeedInsert"), 1);
  EXPECT_FALSE(anim->GetBool("StopReload"));
  // And the gate is open again.
  HoldFire(true);
  Frame();
  EXPECT_EQ(weapon->AmmoInMag(), 4);
}

TEST_F(FirstPersonWeaponAmmoTest, AFullShellByShellReloadInsertsEveryShell) {
  auto settings = Definition("pump");
  settings->ShootSettings.useShotgunSpread = true;
  settings->ReloadSettings.usesInsert = true;
  settings->ShopSettings.MaxAmmoInMag = 6;
  Equip(settings, true);
  weapon->SetCurrentAmmo(3);
  weapon->SetAmmoInPack(3);  // the last shell is the reserve's last: the finish brings it
  weapon->Reload();
  ASSERT_TRUE(StepUntil([&] { return weapon->isReloading(); }, 2, kFrame));
  ASSERT_TRUE(StepUntil([&] { return !weapon->isReloading(); }, 40, kFrame));
  EXPECT_EQ(weapon->AmmoInMag(), 6);
  EXPECT_EQ(weapon->AmmoInPack(), 0);
}

TEST_F(FirstPersonWeaponAmmoTest, TheEmptyClickRepeatsOnlyWhenThePreviousClickHasEnded) {
  auto settings = Definition("pistol");
  settings->ShopSettings.maxUnit = 1;
  settings->ShopSettings.MaxAmmoInMag = 1;
  Equip(settings);
  HoldFire(true);
  Frame();  // the only bullet
  EXPECT_EQ(weapon->AmmoInMag(), 0);
  EXPECT_TRUE(weapon->outOfAmmo());
  engine::AudioSource* source = components->reloadAudioSource.get();
  // Count the clicks: a start is a frame in which the source plays the click from its start.
  int clicks = 0;
  bool wasPlaying = false;
  for (int i = 0; i < 32; ++i) {  // two seconds
    Frame();
    bool playing = source->isPlaying() && source->clip() == clickClip.get();
    if (playing && !wasPlaying) ++clicks;
    wasPlaying = playing;
  }
  // A 0.3 s click held back while it plays: a new one every 5 frames (0.3125 s).
  EXPECT_GE(clicks, 6);
  EXPECT_LE(clicks, 7);
  HoldFire(false);
  Frames(8);
  EXPECT_FALSE(source->isPlaying());
}

}  // namespace
}  // namespace weapontest

namespace weapontest {
namespace {

class LoadoutRefillTest : public WeaponTest {
 protected:
  WeaponLoadout* loadout = engine::GameObject::Create("Inventory")->AddComponent<WeaponLoadout>();
};

TEST_F(LoadoutRefillTest, TheLoadoutsRefillEventsTopUpTheReserveOncePerRaise) {
  Equip(Definition("rifle"));  // 4 magazines of 30
  weapon->InitAmmo();          // a new life: still one listener per event
  struct Case {
    const char* name;
    bool activeOnly;
    bool inHand;
    int wantPack;
    int reloads;
  };
  for (const Case& c :
       {Case{"all, in hand", false, true, 100, 1}, Case{"all, put away", false, false, 100, 0},
        Case{"in hand only, in hand", true, true, 100, 1}, Case{"in hand only, put away", true, false, 7, 0}}) {
    SCOPED_TRACE(c.name);
    weapon->SetEnabled(c.inHand);
    weapon->SetCurrentAmmo(20);
    weapon->SetAmmoInPack(7);
    const int reloads = weapon->ReloadIndex();
    (c.activeOnly ? loadout->OnRefreshActiveWeaponAmmo : loadout->OnRefreshWeaponAmmo).Invoke();
    EXPECT_EQ(weapon->AmmoInPack(), c.wantPack);
    EXPECT_EQ(weapon->ReloadIndex(), reloads + c.reloads);
  }
}

TEST_F(LoadoutRefillTest, ADestroyedWeaponHearsNoMore) {
  Equip(Definition("rifle"));
  engine::DestroyImmediate(player);
  loadout->OnRefreshWeaponAmmo.Invoke();
  loadout->OnRefreshActiveWeaponAmmo.Invoke();
  SUCCEED() << "no call reached the destroyed weapon";
}

}  // namespace
}  // namespace weapontest
