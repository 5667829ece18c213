// What a shot leaves besides damage (impact effects, pushes, casings, the bullets shown in the
// magazine, the launcher's rocket model), and what keeps the weapon from firing (the control
// lock, a jump).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "tests/player/BloodEffect.h"
#include "tests/support/player/WeaponTestRig.h"

namespace weapontest {
namespace {

// Fixture that owns the effect templates a test hands to the weapon and finds their clones by
// name. A clone is called after its template plus "(Clone)", so counting "Casing(Clone)" leaves
// the template "Casing" out.
class FirstPersonWeaponEffectsTest : public WeaponTest {
 protected:
  // Runs before the WeaponTest destructor, as a derived destructor does. The templates have to
  // last through the test body, because the weapon clones from them until then.
  ~FirstPersonWeaponEffectsTest() override {
    for (GameObject* t : _templates) engine::DestroyImmediate(t);
  }
  // The fixture keeps the pointer and destroys the template at the end; a test that destroyed it
  // itself would leave a stale entry in the list.
  GameObject* Template(const std::string& name) {
    GameObject* t = GameObject::CreateTemplate(name);
    _templates.push_back(t);
    return t;
  }
  // Made by bloodtest so that Tint can later read the colour off a clone; owned by the fixture
  // like the plain templates.
  GameObject* BloodTemplate() {
    GameObject* t = bloodtest::MakeBloodTemplate("Blood");
    _templates.push_back(t);
    return t;
  }
  // Goes through the transforms, since a bare effect object may have no other component to search
  // for. Whole names are compared, so "Metal(Clone)" does not count a "MetalStatic(Clone)".
  static int Count(const std::string& name) {
    int count = 0;
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name() == name) ++count;
    }
    return count;
  }
  // Clears what one case left behind, so that the next count starts from zero.
  static void DestroyAll(const std::string& name) {
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name() == name) engine::DestroyImmediate(t->gameObject());
    }
  }
  // Holds fire for a single frame. Delayed results, such as casings or a reload, need further
  // frames from the caller.
  void ShootOnce() {
    HoldFire(true);
    Frame();
    HoldFire(false);
  }

 private:
  std::vector<GameObject*> _templates;
};

// The switch governs the surface effects but not an enemy's static part: "Metal" with impacts off
// leaves nothing, while "Enemy (Static)" still leaves blood. "Plank" shares the wood effect, and
// an untagged wall gets none.
TEST_F(FirstPersonWeaponEffectsTest, EachSurfaceTagGetsItsImpactEffectWhileImpactsAreOn) {
  struct Case {
    const char* tag;
    const char* effect;  // "" for none
    bool impactsOn;
  };
  const std::vector<Case> cases = {
      {"Metal (Static)", "MetalStatic", true},
      {"Metal", "Metal", true},
      {"Wood (Static)", "WoodStatic", true},
      {"Wood", "Wood", true},
      {"Plank", "Wood", true},
      {"Concrete (Static)", "ConcreteStatic", true},
      {"Concrete", "Concrete", true},
      {"Dirt (Static)", "DirtStatic", true},
      {"Dirt", "Dirt", true},
      {"Untagged", "", true},
      {"Metal", "", false},
      {"Enemy (Static)", "Blood", false},
  };
  auto settings = Definition("rifle");
  auto& prefabs = settings->Prefabs;
  // A differently named template in each field lets the clone's name tell which field the weapon
  // used.
  prefabs.metalImpactStaticPrefab = Template("MetalStatic");
  prefabs.metalImpactPrefab = Template("Metal");
  prefabs.woodImpactStaticPrefab = Template("WoodStatic");
  prefabs.woodImpactPrefab = Template("Wood");
  prefabs.concreteImpactStaticPrefab = Template("ConcreteStatic");
  prefabs.concreteImpactPrefab = Template("Concrete");
  prefabs.dirtImpactStaticPrefab = Template("DirtStatic");
  prefabs.dirtImpactPrefab = Template("Dirt");
  prefabs.enemyImpactPrefab = Template("Blood");
  const std::vector<std::string> effects = {"MetalStatic", "Metal",      "WoodStatic", "Wood", "ConcreteStatic",
                                            "Concrete",    "DirtStatic", "Dirt",       "Blood"};
  Equip(settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << (c.impactsOn ? "" : ", impacts off"));
    Performance::ThirstPersonImpact = c.impactsOn;
    GameObject* wall = GameObject::Create("Wall");
    wall->SetTag(c.tag);
    // The box is 1 deep, so its near face stands at 7.5, square across the line of fire.
    wall->transform()->SetPosition(Vector3(0.f, 0.f, 8.f));
    wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(4.f, 4.f, 1.f));
    // One weapon serves the whole table, so its magazine is refilled to keep a reload from
    // swallowing a shot.
    weapon->SetCurrentAmmo(30);
    ShootOnce();
    for (const std::string& effect : effects) {
      // The whole list is checked, so a wrong effect beside the right one fails too. An empty
      // c.effect matches no name and makes each expected count zero.
      int expected = effect == c.effect ? 1 : 0;
      EXPECT_EQ(Count(effect + "(Clone)"), expected) << effect;
      DestroyAll(effect + "(Clone)");
    }
    // A bare wall raises no damage request, even when its tag is an enemy's.
    EXPECT_TRUE(requests.empty());
    engine::DestroyImmediate(wall);
    // Three frames of 1/16 s make 0.1875 s, more than the 0.125 s gap of 480 shots a minute, so
    // the next case can fire in its first frame.
    Frames(3);
  }
}

// The blood effect of a hit on a unit's body shows the unit's blood colour: the body's collider
// tagged as an enemy's (with the impacts on) or as an enemy's static part (whatever the switch).
TEST_F(FirstPersonWeaponEffectsTest, BloodOnAUnitTakesTheColourOfTheUnitsSkin) {
  struct Case {
    const char* what;
    const char* tag;
    bool impactsOn;
    bool onUnit;
    bool tinted;
  };
  const std::vector<Case> cases = {
      {"a unit's body", "Enemy", true, true, true},
      {"a unit's head", "EnemyHead", true, true, true},
      {"a unit's static part with impacts off", "Enemy (Static)", false, true, true},
      {"a body of no unit", "Enemy", true, false, false},
  };
  auto settings = Definition("rifle");
  settings->Prefabs.enemyImpactPrefab = BloodTemplate();
  Equip(settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Performance::ThirstPersonImpact = c.impactsOn;
    GameObject* body = GameObject::Create("Body");
    body->SetTag(c.tag);
    body->transform()->SetPosition(Vector3(0.f, 0.f, 8.f));
    body->AddComponent<engine::BoxCollider>()->SetSize(Vector3(4.f, 4.f, 1.f));
    // Supplies the unit whose blood colour is expected; without it the effect must appear
    // untinted.
    if (c.onUnit) bloodtest::PutUnderSkin(*body);
    weapon->SetCurrentAmmo(30);
    ShootOnce();
    int effects = 0;
    for (engine::Transform* t : engine::FindObjectsOfType<engine::Transform>()) {
      if (t->gameObject()->name() != "Blood(Clone)") continue;
      ++effects;
      // An empty optional stands for a clone without a tint: the loose body has to show no unit
      // colour at all, not merely a different one.
      EXPECT_EQ(bloodtest::Tint(*t->gameObject()), c.tinted ? std::optional(bloodtest::kUnitBlood) : std::nullopt);
    }
    // Without this count the loop above would also pass when no blood appeared.
    EXPECT_EQ(effects, 1);
    DestroyAll("Blood(Clone)");
    // A body put under a skin may have a parent that must go with it; for a loose body the root is
    // the body itself.
    engine::DestroyImmediate(body->transform()->root()->gameObject());
    Frames(3);
  }
}

// The same force of 500 must move the untagged crate along z and leave the enemy one exactly
// still. Player and crate are made anew for each tag, so no motion carries over.
TEST_F(FirstPersonWeaponEffectsTest, ALooseBodyIsPushedAlongTheShotButAnEnemyBodyIsNot) {
  for (const char* tag : {"Untagged", "Enemy"}) {
    SCOPED_TRACE(tag);
    auto settings = Definition("rifle");
    settings->ShootSettings.bulletForce = 500.f;
    Equip(settings);
    GameObject* crate = GameObject::Create("Crate");
    crate->SetTag(tag);
    crate->transform()->SetPosition(Vector3(0.f, 0.f, 6.f));
    crate->AddComponent<engine::BoxCollider>();
    auto* body = crate->AddComponent<engine::Rigidbody>();
    // Without gravity nothing but the shot can set the body moving.
    body->SetUseGravity(false);
    ShootOnce();
    // Gives the physics a further step in which the push can turn into velocity.
    Frame();
    if (std::string(tag) == "Enemy") {
      EXPECT_FLOAT_EQ(body->velocity().z, 0.f);
    } else {
      EXPECT_GT(body->velocity().z, 1.f);
    }
    engine::DestroyImmediate(crate);
    engine::DestroyImmediate(player);
  }
}

// A shot or a reload throws one casing per spawn point, hence 2 with one point on the arms and one
// on the parts.
TEST_F(FirstPersonWeaponEffectsTest, CasingsFlyPerShotOrOnReloadAfterTheirDelayOnlyWhileSwitchedOn) {
  struct Case {
    const char* name;
    bool switchOn;
    bool onReload;
    int afterShot;
    int afterReload;
  };
  for (const Case& c : {Case{"per shot", true, false, 2, 2}, Case{"on reload", true, true, 0, 2},
                        Case{"switched off", false, false, 0, 0}}) {
    SCOPED_TRACE(c.name);
    Performance::ThirstPersonWeaponCasing = c.switchOn;
    auto settings = Definition("rifle");
    settings->Prefabs.casingPrefab = Template("Casing");
    settings->ReloadSettings.casingOnReload = c.onReload;
    // 0.2 s is a little over three frames: one frame after the shot nothing is out yet, four
    // frames after it, at 0.25 s, the casings are.
    settings->ReloadSettings.casingDelay = 0.2f;
    Equip(settings);
    // One casing point on the parts, one on the arms.
    GameObject* arms = GameObject::Create("ArmsCasing", player->transform());
    weapon->localCasingSpawnPoints.push_back(arms->transform());
    GameObject* partsPoint = GameObject::Create("PartsCasing", components->transform());
    components->casingSpawnPoints.push_back(partsPoint->transform());

    ShootOnce();
    Frame();
    EXPECT_EQ(Count("Casing(Clone)"), 0);  // the delay
    Frames(3);
    EXPECT_EQ(Count("Casing(Clone)"), c.afterShot);
    DestroyAll("Casing(Clone)");
    weapon->Reload();
    Frames(5);
    // The casings of the shot were destroyed above, so what is counted here came from the reload
    // alone.
    EXPECT_EQ(Count("Casing(Clone)"), c.onReload ? c.afterReload : 0);
    DestroyAll("Casing(Clone)");
    engine::DestroyImmediate(player);
  }
}

TEST_F(FirstPersonWeaponEffectsTest, TheBulletsShownInTheMagazineHideDuringAnEmptyReloadForTheirTime) {
  auto settings = Definition("pistol");
  // One round, so the first shot empties the magazine and the reload starts without a call to
  // Reload.
  settings->ShopSettings.MaxAmmoInMag = 1;
  settings->ReloadSettings.hasBulletInMag = true;
  settings->ReloadSettings.enableBulletTimer = 0.5f;
  Equip(settings);
  GameObject* bullet = GameObject::Create("Bullet", weapon->transform());
  auto* renderer = bullet->AddComponent<engine::MeshRenderer>();
  weapon->bulletInMag.push_back(bullet->transform());
  ShootOnce();
  Frame();  // the magazine ran dry: the reload finds it empty
  EXPECT_EQ(weapon->ReloadIndex(), 1);
  EXPECT_FALSE(renderer->enabled());
  Frames(5);  // 0.375 s after the reload began
  EXPECT_FALSE(renderer->enabled());
  // Another 0.1875 s carries the reload to the end of the 0.5 s timer, and the bullet shows again.
  Frames(3);
  EXPECT_TRUE(renderer->enabled());
}

// The shot falls in the first frame. Seven more frames are 0.4375 s, still short of the 0.5 s
// reloadTime; two more make 0.5625 s, and the model returns as the reload begins.
TEST_F(FirstPersonWeaponEffectsTest, ALauncherHidesItsRocketUntilItReloadsAfterItsTime) {
  auto settings = Definition("rpg");
  settings->ShootSettings.projectileWeapon = true;
  settings->ShootSettings.reloadTime = 0.5f;
  settings->ShootSettings.projectile = Template("Rocket");
  settings->ShopSettings.MaxAmmoInMag = 1;
  // Three rounds in all: one loaded and two in reserve. After the shot and the reload one is
  // loaded and one is left.
  settings->ShopSettings.maxUnit = 3;
  Equip(settings);
  GameObject* rocketModel = GameObject::Create("RocketModel", weapon->transform());
  auto* rocketRenderer = rocketModel->AddComponent<engine::SkinnedMeshRenderer>();
  weapon->currentProjectile = rocketModel->transform();
  ShootOnce();
  EXPECT_EQ(Count("Rocket(Clone)"), 1);
  EXPECT_EQ(weapon->AtackIndex(), 1);
  EXPECT_FALSE(rocketRenderer->enabled());
  EXPECT_EQ(weapon->AmmoInMag(), 0);
  Frames(7);
  EXPECT_FALSE(rocketRenderer->enabled());
  Frames(2);
  EXPECT_TRUE(rocketRenderer->enabled());
  EXPECT_EQ(State(), "Reload");
  // The round must be in and the reload over before the reserve is read.
  ASSERT_TRUE(StepUntil([&] { return weapon->AmmoInMag() == 1 && !weapon->isReloading(); }, 20, kFrame));
  EXPECT_EQ(weapon->AmmoInPack(), 1);
}

TEST_F(FirstPersonWeaponEffectsTest, TheHeldGrenadeModelHidesAfterTheThrowAndTheNextOneShowsLater) {
  auto settings = Definition("frag");
  settings->ShootSettings.grenade = true;
  settings->ShootSettings.projectile = Template("Frag");
  settings->ShopSettings.MaxAmmoInMag = 1;
  // One grenade in hand and one in reserve, so the refill after the throw leaves the pack at 0.
  settings->ShopSettings.maxUnit = 2;
  Equip(settings);
  GameObject* model = GameObject::Create("FragModel", weapon->transform());
  auto* renderer = model->AddComponent<engine::SkinnedMeshRenderer>();
  weapon->currentProjectile = model->transform();
  ShootOnce();  // at 1/16 s
  EXPECT_TRUE(renderer->enabled());
  Frames(10);  // 0.6875 s
  EXPECT_TRUE(renderer->enabled());
  Frames(2);  // past 0.75 s after the throw
  EXPECT_FALSE(renderer->enabled());
  Frames(10);
  EXPECT_FALSE(renderer->enabled());
  Frames(2);  // past 1.5 s: the next grenade is in hand
  EXPECT_TRUE(renderer->enabled());
  EXPECT_EQ(weapon->AmmoInMag(), 1);
  EXPECT_EQ(weapon->AmmoInPack(), 0);
}

TEST_F(FirstPersonWeaponEffectsTest, NothingFiresWhileControlIsLockedOrDuringAJump) {
  Equip(Definition("pistol"));
  GameObject* window = GameObject::Create("Window");
  input->DisableControl(window);
  HoldFire(true);
  Frames(4);
  EXPECT_EQ(weapon->AmmoInMag(), 30);
  engine::DestroyImmediate(window);  // a destroyed owner no longer locks
  // Fire was held all through the lock, so the first free frame shoots and takes the magazine from
  // 30 to 29.
  Frame();
  EXPECT_EQ(weapon->AmmoInMag(), 29);
  HoldFire(false);

  PressKey(engine::KeyCode::Space, true);
  Frame();
  PressKey(engine::KeyCode::Space, false);
  EXPECT_EQ(State(), "Jump");
  HoldFire(true);
  Frames(4);
  EXPECT_EQ(weapon->AmmoInMag(), 29);
  // The shot that follows while fire is still held shows that the jump was what kept the weapon
  // silent, not a lost key press.
  ASSERT_TRUE(StepUntil([&] { return weapon->AmmoInMag() == 28; }, 8, kFrame));
  HoldFire(false);
}

}  // namespace
}  // namespace weapontest
