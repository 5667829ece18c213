// The game's own weapons (definitions and animator controllers as shipped) in the first-person
// weapon: each empties its magazine into an enemy, reloads by its controller's states, and is
// ready to fire again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/audio/AudioAssets.h"
#include "platform/core/Resources.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Sprite.h"
#include "player/Grenade.h"
#include "tests/support/player/WeaponTestRig.h"

namespace weapontest {
namespace {

// Gives each test empty resources, the loaders for the shipped file kinds and the data path of the
// shipped assets. The destructor clears the resources and the path again, so that later tests in
// the same process find neither these definitions nor this directory.
class FirstPersonWeaponShippedTest : public WeaponTest {
 protected:
  FirstPersonWeaponShippedTest() {
    engine::Resources::Clear();
    engine::RegisterAudioFileLoaders();
    engine::SpriteAtlas::RegisterFileLoaders();
    engine::AnimatorController::RegisterFileLoader();
    WeaponSettings::RegisterFileLoader();
    engine::Application::SetDataPath(TARNBY_ASSETS);
  }
  ~FirstPersonWeaponShippedTest() override {
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
  }

  // The shipped definition, owned by the resources.
  static std::shared_ptr<WeaponSettings> Shipped(const std::string& path) {
    WeaponSettings* settings = engine::Resources::Load<WeaponSettings>(path);
    // Equipping takes a shared pointer, but the resources keep the ownership, hence the deleter
    // that does nothing. A failed load still compares equal to nullptr, which the caller checks.
    return std::shared_ptr<WeaponSettings>(settings, [](WeaponSettings*) {});
  }
  static engine::RuntimeAnimatorController* Animators(const std::string& name) {
    return engine::Resources::Load<engine::AnimatorController>("Weapons/Animators/" + name);
  }
};

TEST_F(FirstPersonWeaponShippedTest, EachGunEmptiesItsMagazineIntoAnEnemyAndReloadsByItsController) {
  struct Case {
    const char* weapon;
    const char* controller;
    // 0 means that the number comes from the definition: its pellets if it uses the shotgun
    // spread, otherwise 1.
    int hitsPerShot;
  };
  for (const Case& c : {Case{"AK47", "Rifle", 1}, Case{"SVD", "Rifle", 1}, Case{"Remington870", "Shotgun", 0},
                        Case{"M134", "Minigun", 1}}) {
    SCOPED_TRACE(c.weapon);
    requests.clear();
    std::shared_ptr<WeaponSettings> settings = Shipped("Weapons/" + std::string(c.weapon));
    ASSERT_NE(settings, nullptr);
    engine::RuntimeAnimatorController* controller = Animators(c.controller);
    ASSERT_NE(controller, nullptr);
    EquipWith(settings, controller);
    PlayerConfig::DisableAutoshoot();  // only the held fire shoots
    Enemy enemy = MakeEnemy(Vector3(0.f, 0.f, 4.f));
    // A wide, tall torso catches shots that stray from the centre, so each round or pellet can be
    // counted as a hit. With the head inactive no headshot changes the damage, and each request
    // can be compared with the definition's plain value.
    enemy.torso->GetComponent<engine::BoxCollider>()->SetSize(Vector3(8.f, 8.f, 1.f));
    enemy.head->SetActive(false);
    const int magazine = settings->ShopSettings.MaxAmmoInMag;
    const int reserve = weapon->AmmoInPack();
    ASSERT_EQ(weapon->AmmoInMag(), magazine);
    ASSERT_GT(reserve, 0);

    // Fire until the magazine is empty: the reload starts by itself.
    HoldFire(true);
    // The limit of 960 steps only keeps a gun that never empties from hanging the test; the wait
    // ends at the last round.
    ASSERT_TRUE(StepUntil([&] { return weapon->AmmoInMag() == 0; }, 16 * 60, kFrame));
    // Fire must stop before the reload ends. Otherwise the new magazine would be shot at once, and
    // the full count expected below would not hold.
    HoldFire(false);
    int pellets = settings->ShootSettings.useShotgunSpread ? settings->ShootSettings.pellets : 1;
    // A gun with one hit per shot gives as many requests as rounds. With spread each pellet
    // counts: 6 rounds of 8 pellets would give 48.
    EXPECT_EQ(static_cast<int>(requests.size()), magazine * (c.hitsPerShot > 0 ? c.hitsPerShot : pellets));
    for (const DamageImpact& impact : requests) {
      EXPECT_FLOAT_EQ(impact.DamageValue, static_cast<float>(settings->ShopSettings.Damage));
      EXPECT_FLOAT_EQ(impact.DamageArmorK, settings->ShopSettings.DamageArmorK);
    }
    ASSERT_TRUE(StepUntil([&] { return weapon->isReloading(); }, 4, kFrame));
    ASSERT_TRUE(StepUntil([&] { return !weapon->isReloading(); }, 16 * 20, kFrame));
    Frame();
    EXPECT_EQ(weapon->AmmoInMag(), magazine);
    // The magazine was empty, so the reload takes a whole one from the reserve.
    EXPECT_EQ(weapon->AmmoInPack(), reserve - magazine);
    EXPECT_EQ(Hud(hud().AmmoInMag), magazine);

    // Ready again.
    requests.clear();
    // The requests were cleared just before, so any new one proves a shot after the reload. The
    // wait leaves room for a gun that must spin up first.
    HoldFire(true);
    ASSERT_TRUE(StepUntil([&] { return !requests.empty(); }, 16 * 5, kFrame));
    HoldFire(false);
    engine::DestroyImmediate(player);
    // The next gun gets its enemy at the same place; a leftover body would stand in its line of
    // fire.
    engine::DestroyImmediate(enemy.body->gameObject());
    Frame();
  }
}

TEST_F(FirstPersonWeaponShippedTest, TheMacheteStrikesAndTheGrenadeBlastHurtsWithTheirDefinitionsDamage) {
  // The grenade template the definition names, as the game registers it.
  GameObject* frag = GameObject::CreateTemplate("F1Grenade");
  frag->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
  frag->AddComponent<engine::Rigidbody>();
  auto* fuse = frag->AddComponent<Grenade>();
  fuse->fuseSeconds = 1.f;
  fuse->launchSpeed = 2.f;
  fuse->blastRadius = 6.f;
  // The template must be registered before the grenade is equipped and thrown, and after the
  // fixture's constructor, which clears the resources.
  engine::Resources::RegisterObject("Weapons/Projectiles/F1Grenade", frag);

  // The machete: one enemy within reach.
  EquipWith(Shipped("Weapons/Machete"), Animators("Melee"));
  MakeEnemy(Vector3(0.f, 0.f, 1.5f));
  ASSERT_TRUE(StepUntil([&] { return State() == "Idle"; }, 32, kFrame));  // drawn
  HoldFire(true);
  ASSERT_TRUE(StepUntil([&] { return !requests.empty(); }, 8, kFrame));
  HoldFire(false);
  EXPECT_FLOAT_EQ(requests[0].DamageValue, static_cast<float>(definition->ShopSettings.Damage));
  // A strike uses no ammunition: the count of 1 stays.
  EXPECT_EQ(weapon->AmmoInMag(), 1);
  engine::DestroyImmediate(player);
  // The machete's enemy stays in the scene as the grenade's target. Its earlier requests must go,
  // since the checks below read requests[0] as the blast.
  requests.clear();
  Frame();

  // The grenade: thrown a little ahead; the enemy is 1.5 m from the origin.
  EquipWith(Shipped("Weapons/F1Grenade"), Animators("Grenade"));
  int pack = weapon->AmmoInPack();
  HoldFire(true);
  // Waits for the attack to begin instead of counting frames, then lets go, so that a single
  // grenade leaves the hand.
  ASSERT_TRUE(StepUntil([&] { return weapon->AtackIndex() == 1; }, 32, kFrame));
  HoldFire(false);
  ASSERT_TRUE(StepUntil([&] { return !requests.empty(); }, 16 * 3, kFrame));
  EXPECT_TRUE(requests[0].DamageExplosion);
  EXPECT_GT(requests[0].DamageValue, 0.f);
  // The blast weakens with distance, so the exact damage depends on where the grenade lies. The
  // test only bounds it: above 0 and at most the definition's value.
  EXPECT_LE(requests[0].DamageValue, static_cast<float>(definition->ShopSettings.Damage));
  // The thrown grenade is replaced from the reserve: one less in the pack, again one in the hand.
  EXPECT_EQ(weapon->AmmoInPack(), pack - 1);
  EXPECT_EQ(weapon->AmmoInMag(), 1);
  engine::DestroyImmediate(frag);
}

}  // namespace
}  // namespace weapontest
