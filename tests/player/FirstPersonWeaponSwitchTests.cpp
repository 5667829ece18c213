/*
 * Checks what happens when weapons are taken in hand, put away or cloned, and how a weapon behaves
 * with missing parts or unusable settings. Activating a weapon's model announces it through a
 * static event and points the HUD at its ammunition, while an inactive weapon keeps its own counts
 * and ignores held fire. Lasers come on a frame after activation, so the tests step a frame before
 * expecting one. The last tests give a weapon no visual parts, too many pellets or no fire rate,
 * and expect one log message each however many frames pass.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/player/WeaponTestRig.h"

namespace weapontest {
namespace {

class FirstPersonWeaponSwitchTest : public WeaponTest {};

TEST_F(FirstPersonWeaponSwitchTest, TheWeaponTakenInHandAnnouncesItselfAndEachKeepsItsAmmunitionWhilePutAway) {
  std::vector<const WeaponSettings*> changed;
  // The event is static and outlives this test, while the listener writes to a local vector. It
  // must therefore be removed by this id at the end.
  int changedId =
      FirstPersonWeaponController::onWeaponChanged.Add([&](const WeaponSettings* w) { changed.push_back(w); });

  auto rifleSettings = Definition("rifle");
  FirstPersonWeaponController* rifle = Equip(rifleSettings);
  auto* rifleLaser = rifle->gameObject()->AddComponent<engine::LineRenderer>();
  rifle->LaserLine = rifleLaser;
  auto pistolSettings = Definition("pistol");
  pistolSettings->ShopSettings.MaxAmmoInMag = 12;
  GameObject* rifleModel = rifle->gameObject();
  // The pistol hangs under the same player as the rifle, so both models are active for now and two
  // announcements have been heard.
  FirstPersonWeaponController* pistol = Equip(pistolSettings, false, player->transform());
  GameObject* pistolModel = pistol->gameObject();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1], pistolSettings.get());
  EXPECT_EQ(hud().SelectedWeapon.Value().get(), pistol);
  EXPECT_EQ(Hud(hud().AmmoInMag), 12);

  // The pistol goes away, the rifle comes into the hand and fires three shots.
  pistolModel->SetActive(false);
  changed.clear();
  // The rifle is still active from its own Equip, so switching it on alone would change nothing.
  // Off and on again makes it come into the hand anew, with exactly one announcement.
  rifleModel->SetActive(false);
  rifleModel->SetActive(true);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], rifleSettings.get());
  EXPECT_EQ(hud().SelectedWeapon.Value().get(), rifle);
  Frame();
  EXPECT_TRUE(rifleLaser->enabled());  // a frame after it came into the hand
  HoldFire(true);
  // At this definition's rate seven frames hold three shots: 30 - 3 = 27.
  Frames(7);
  HoldFire(false);
  EXPECT_EQ(rifle->AmmoInMag(), 27);
  EXPECT_EQ(Hud(hud().AmmoInMag), 27);

  // Put away: its lasers go out; the pistol shows its own count; nothing fires the rifle.
  rifleModel->SetActive(false);
  EXPECT_FALSE(rifleLaser->enabled());
  pistolModel->SetActive(true);
  EXPECT_EQ(Hud(hud().AmmoInMag), 12);
  EXPECT_EQ(Hud(hud().AmmoInPack), 36);
  HoldFire(true);
  Frame();
  HoldFire(false);
  // One frame of fire costs the active pistol one round, 12 to 11, and the inactive rifle none.
  EXPECT_EQ(pistol->AmmoInMag(), 11);
  EXPECT_EQ(rifle->AmmoInMag(), 27);

  // Back: the rifle kept its magazine; a new life fills it again.
  pistolModel->SetActive(false);
  rifleModel->SetActive(true);
  EXPECT_EQ(Hud(hud().AmmoInMag), 27);
  // Both counts return to their starting values, 30 and 90, and the HUD follows at once, without a
  // frame in between.
  rifle->InitAmmo();
  EXPECT_EQ(rifle->AmmoInMag(), 30);
  EXPECT_EQ(rifle->AmmoInPack(), 90);
  EXPECT_EQ(Hud(hud().AmmoInMag), 30);
  FirstPersonWeaponController::onWeaponChanged.Remove(changedId);
}

TEST_F(FirstPersonWeaponSwitchTest, AWeaponPutAwayInTheFrameItCameShowsNoLaser) {
  FirstPersonWeaponController* rifle = Equip(Definition("rifle"));
  auto* laser = rifle->gameObject()->AddComponent<engine::LineRenderer>();
  rifle->LaserLine = laser;
  rifle->SetEnabled(false);
  rifle->SetEnabled(true);   // the laser shows a frame later...
  rifle->SetEnabled(false);  // ...unless the weapon has gone meanwhile
  EXPECT_FALSE(laser->enabled());
  // Two frames are enough for a delayed laser to appear if putting the weapon away had not
  // cancelled it. The last part shows that the same wait does bring it on when the weapon stays.
  Frames(2);
  EXPECT_FALSE(laser->enabled());
  rifle->SetEnabled(true);
  Frames(2);
  EXPECT_TRUE(laser->enabled());
}

TEST_F(FirstPersonWeaponSwitchTest, ACloneOfAWeaponModelUsesItsOwnPartsAndLasers) {
  FirstPersonWeaponController* original = Equip(Definition("rifle"));
  GameObject* laserObject = GameObject::Create("Laser", original->transform());
  original->LaserLine = laserObject->AddComponent<engine::LineRenderer>();
  // Laser and aim point lie inside the model, so cloning must redirect both references to the
  // clone's own objects. The definition lies outside it and stays shared.
  original->aimTransform = laserObject->transform();
  GameObject* clone = engine::Instantiate(original->gameObject(), player->transform());
  auto* copy = clone->GetComponent<FirstPersonWeaponController>();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->WeaponSettings.get(), original->WeaponSettings.get());  // the definition is shared
  ASSERT_NE(copy->WeaponComponentsLoader.get(), nullptr);
  EXPECT_EQ(copy->WeaponComponentsLoader->gameObject(), clone);
  ASSERT_NE(copy->LaserLine.get(), nullptr);
  EXPECT_TRUE(copy->LaserLine->transform()->IsChildOf(clone->transform()));
  EXPECT_TRUE(copy->aimTransform->IsChildOf(clone->transform()));
  EXPECT_NE(copy->Components(), original->Components());
  EXPECT_EQ(copy->AmmoInMag(), 30);
}

TEST_F(FirstPersonWeaponSwitchTest, AWeaponModelWithoutItsVisualPartsStillHitsAndSaysSoOnce) {
  // A model whose loader has no template: the aim comes from the model's parent.
  GameObject* owner = GameObject::Create("Player");
  owner->AddComponent<Damageable>()->Side = Side::Peoples;
  GameObject* model = GameObject::Create("Bare", owner->transform());
  // Built inactive, so that definition and loader are set before the weapon first wakes.
  model->SetActive(false);
  auto* loader = model->AddComponent<WeaponComponentsLoader>();
  auto* bare = model->AddComponent<FirstPersonWeaponController>();
  auto settings = Definition("bare");
  bare->WeaponSettings = settings.get();
  bare->WeaponComponentsLoader = loader;
  model->SetActive(true);
  MakeEnemy(Vector3(0.f, 0.f, 10.f));
  HoldFire(true);
  Frames(8);
  HoldFire(false);
  EXPECT_EQ(bare->AmmoInMag(), 27);
  // Three rounds, 30 to 27, and three damage requests: each shot still reaches the enemy 10 m
  // away.
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Bare has no visual parts"), 1);
}

TEST_F(FirstPersonWeaponSwitchTest, AVolleyOfMorePelletsThanAFrameCanCastIsCutWithOneWarning) {
  auto settings = Definition("blunderbuss");
  settings->ShootSettings.useShotgunSpread = true;
  settings->ShootSettings.pellets = 1000000;
  Equip(settings);
  HoldFire(true);
  Frame();
  HoldFire(false);
  // The whole volley costs one round, and the cut applies to the pellets: kMaxPellets of them are
  // cast instead of a million.
  EXPECT_EQ(weapon->AmmoInMag(), 29);
  EXPECT_EQ(static_cast<int>(spreads.size()), FirstPersonWeaponController::kMaxPellets);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "blunderbuss fires 1000000 pellets"), 1);
}

TEST_F(FirstPersonWeaponSwitchTest, AWeaponWithoutARateNeverFiresAndSaysSoOnce) {
  auto settings = Definition("jammed");
  settings->ShootSettings.fireRate = 0.f;
  Equip(settings);
  HoldFire(true);
  // Several frames with fire held show that no round leaves the magazine and that the message is
  // not repeated each frame.
  Frames(4);
  HoldFire(false);
  EXPECT_EQ(weapon->AmmoInMag(), 30);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "jammed has no fire rate"), 1);
}

}  // namespace
}  // namespace weapontest
