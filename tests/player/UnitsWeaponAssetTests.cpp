// The third-person weapons the game ships: one asset for every first-person weapon kind, each
// loads clean over its definition, the registry keys them by name, and the body controller has a
// state for each of their poses.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioAssets.h"
#include "platform/core/Application.h"
#include "platform/core/Resources.h"
#include "platform/render/Sprite.h"
#include "player/ThirdPersonWeaponManager.h"
#include "tests/player/fixtures/thirdperson/ThirdPersonRig.h"

namespace thirdpersontest {
namespace {

namespace fs = std::filesystem;
using engine::LogType;

// The same TARNBY_ASSETS folder is handed to SetDataPath in the fixture, so the stems listed from
// disk and the paths given to Resources::Load speak of the same files.
const fs::path kResources = fs::path(TARNBY_ASSETS) / "Resources";

// Runs against the real asset folder instead of made-up fixtures, so adding a .weapon file without
// its .unitweapon twin fails here without any test being edited.
class ShippedUnitsWeaponsTest : public ThirdPersonTest {
 protected:
  ShippedUnitsWeaponsTest() {
    // The resource registry is static and outlives a test, so it is emptied before the set-up and
    // again in the destructor. Otherwise objects registered by one test would be found by the
    // next.
    engine::Resources::Clear();
    engine::RegisterAudioFileLoaders();
    engine::SpriteAtlas::RegisterFileLoaders();
    engine::AnimatorController::RegisterFileLoader();
    WeaponSettings::RegisterFileLoader();
    UnitsWeaponAsset::RegisterFileLoader();
    engine::Application::SetDataPath(TARNBY_ASSETS);
  }
  ~ShippedUnitsWeaponsTest() override { engine::Resources::Clear(); }

  // Gives the file names without extension of one folder, not of its subfolders. The extension is
  // compared with its dot, as in ".weapon". A missing folder throws from directory_iterator, which
  // fails the test.
  static std::set<std::string> Stems(const fs::path& folder, const std::string& extension) {
    std::set<std::string> stems;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == extension) stems.insert(entry.path().stem().string());
    }
    return stems;
  }
};

TEST_F(ShippedUnitsWeaponsTest, EveryWeaponKindHasAThirdPersonWeaponThatLoadsClean) {
  std::set<std::string> kinds = Stems(kResources / "Weapons", ".weapon");
  ASSERT_FALSE(kinds.empty());
  // Comparing whole sets catches both directions: a weapon kind with no third-person asset, and a
  // third-person asset left behind by a removed kind.
  EXPECT_EQ(Stems(kResources / "UnitsWeapons", ".unitweapon"), kinds);

  // The pose each kind of weapon is held in.
  auto expectedPose = [](const WeaponSettings& w) {
    // The order of these checks decides the pose when several flags are set. A shotgun with
    // automaticFire is still held as Shootgun, because the spread check comes before the automatic
    // one, and Rifle1 is what remains when no flag applies.
    if (w.MeleeSettings.isMeleeWeapon) return ViewType::Melee;
    if (w.ShootSettings.grenade) return ViewType::Granade;
    if (w.ShootSettings.useShotgunSpread) return ViewType::Shootgun;
    if (w.ShootSettings.minigun) return ViewType::MashineGun;
    if (w.ShootSettings.automaticFire) return ViewType::Auto1;
    return ViewType::Rifle1;
  };
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    auto* asset = engine::Resources::Load<UnitsWeaponAsset>("UnitsWeapons/" + kind);
    ASSERT_NE(asset, nullptr);
    ThirdPersonWeaponController* weapon = asset->Template();
    ASSERT_NE(weapon, nullptr);
    auto* definition = engine::Resources::Load<WeaponSettings>("Weapons/" + kind);
    ASSERT_NE(definition, nullptr);
    // Compares addresses, not contents: the template has to point at the very definition that
    // Resources hands out, so both sides share one set of values.
    EXPECT_EQ(weapon->WeaponSettings.get(), definition);
    EXPECT_EQ(weapon->gameObject()->name(), kind);
    EXPECT_EQ(weapon->WeaponID, definition->ShopSettings.itemID);
    EXPECT_EQ(weapon->Type, expectedPose(*definition));
    WeaponComponents* parts = weapon->WeaponComponentsLoader->Prefab.get();
    ASSERT_NE(parts, nullptr);
    EXPECT_NE(parts->mainAudioSource.get(), nullptr);
    EXPECT_NE(parts->reloadAudioSource.get(), nullptr);
    // Everything but a blade shoots or throws from a muzzle.
    EXPECT_EQ(parts->bulletSpawnPoint.get() != nullptr, !definition->MeleeSettings.isMeleeWeapon);
    EXPECT_EQ(weapon->MinigunBarrel.get() != nullptr, definition->ShootSettings.minigun);
    // A tracer needs a muzzle and a bullet. A rifle has both and must have one, a grenade has the
    // spawn point but no tracer, and a blade fails on the first condition.
    EXPECT_EQ(weapon->BulletTracer != nullptr,
              parts->bulletSpawnPoint.get() != nullptr && !definition->ShootSettings.grenade);
  }
  // Counted once after the loop, so a message logged while loading any of the kinds fails the
  // test.
  EXPECT_EQ(logs().ErrorCount(), 0);
  EXPECT_EQ(logs().Count(LogType::Warning, "Third-person weapon"), 0);
}

TEST_F(ShippedUnitsWeaponsTest, TheRegistryKeysEveryShippedWeaponByName) {
  ThirdPersonWeaponManager* manager = ThirdPersonWeaponManager::Instanse();
  ASSERT_NE(manager, nullptr);
  // A second call has to return the same manager and not build another registry.
  EXPECT_EQ(ThirdPersonWeaponManager::Instanse(), manager);
  EXPECT_EQ(manager->gameObject()->name(), "[ThirdPersonWeaponManager]");
  std::set<std::string> names;
  for (const auto& [name, weapon] : manager->AllWeapons()) {
    ASSERT_NE(weapon.get(), nullptr);
    // The key must equal the object's name, since Find looks weapons up by that name.
    EXPECT_EQ(weapon->gameObject()->name(), name);
    names.insert(name);
  }
  EXPECT_EQ(names, Stems(kResources / "Weapons", ".weapon"));
  EXPECT_EQ(manager->Find("AK47"), manager->AllWeapons().at("AK47").get());
  EXPECT_EQ(manager->Find("Nothing"), nullptr);
}

TEST_F(ShippedUnitsWeaponsTest, ATemplateRegisteredInCodeComesFirstAndATwinNameIsWarnedAbout) {
  GameObject* made = GameObject::CreateTemplate("AK47");
  auto* weapon = made->AddComponent<ThirdPersonWeaponController>();
  // The path differs from the shipped asset's path, but the object's name is the same, so the
  // clash is over the name and not over the resource path. It is registered before this test first
  // asks for the manager.
  engine::Resources::RegisterObject("UnitsWeapons/Code/AK47", made);
  ThirdPersonWeaponManager* manager = ThirdPersonWeaponManager::Instanse();
  EXPECT_EQ(manager->Find("AK47"), weapon);
  EXPECT_TRUE(HasLog(LogType::Warning, "Third-person weapon \"AK47\" is there twice"));
  // The manager goes first because its registry still refers to the weapon on the template
  // destroyed next.
  engine::DestroyImmediate(manager->gameObject());
  engine::DestroyImmediate(made);
}

TEST_F(ShippedUnitsWeaponsTest, TheBodyControllerHasAStateForEveryShippedPose) {
  auto* controller = engine::Resources::Load<engine::AnimatorController>("UnitsWeapons/Animators/ThirdPersonBody");
  ASSERT_NE(controller, nullptr);
  // Auto1 and Rifle1 share one animator state, so six poses map to five states.
  const std::map<ViewType, std::string> states = {
      {ViewType::Auto1, "Rifle"},      {ViewType::Rifle1, "Rifle"},
      {ViewType::Shootgun, "Shotgun"}, {ViewType::MashineGun, "Machine Gun"},
      {ViewType::Melee, "Melee"},      {ViewType::Granade, "Grenade"},
  };
  GameObject* go = GameObject::Create("Skeleton");
  auto* animator = go->AddComponent<engine::Animator>();
  animator->SetRuntimeAnimatorController(controller);
  auto* driver = go->AddComponent<ThirdPersonAnimator>();
  for (const auto& [name, weapon] : ThirdPersonWeaponManager::Instanse()->AllWeapons()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(states.contains(weapon->Type));
    // The driver takes the pose as a plain int. The state is read only after a frame has run,
    // which gives the animator the chance to act on the new value.
    driver->SetWeaponType(static_cast<int>(weapon->Type));
    Frame();
    EXPECT_EQ(animator->GetCurrentStateName(0), states.at(weapon->Type));
  }
  // Going back to zero after the last weapon shows that the weapon states can also be left, not
  // just entered.
  driver->SetWeaponType(0);
  Frame();
  EXPECT_EQ(animator->GetCurrentStateName(0), "Unarmed");
  EXPECT_EQ(logs().ErrorCount(), 0);
  EXPECT_EQ(logs().Count(LogType::Warning, "ThirdPersonBody"), 0);
}

TEST_F(ThirdPersonTest, ABadWeaponAssetIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    const char* json;
    const char* reason;
  };
  // Apart from the first, which is no object at all, each document has one fault, so the expected
  // reason can't come from a different one. The short point has two numbers, the text point has a
  // string between two numbers, and the colour has one number where four are wanted.
  const std::vector<Case> cases = {
      {"no object", "[1, 2]", "no JSON object"},
      {"no pose", R"({"WeaponSettings": "Weapons/AK47"})", "Type is missing"},
      {"unknown pose", R"({"Type": "Bazooka", "WeaponSettings": "Weapons/AK47"})", "is no pose"},
      {"no definition", R"({"Type": "Auto1"})", "WeaponSettings is missing"},
      {"short point", R"({"Type": "Auto1", "WeaponSettings": "W", "bulletSpawnPoint": [0, 1]})", "three numbers"},
      {"text point", R"({"Type": "Auto1", "WeaponSettings": "W", "minigunBarrel": [0, "1", 2]})", "three numbers"},
      {"negative id", R"({"Type": "Auto1", "WeaponSettings": "W", "WeaponID": -3})", "WeaponID is no id"},
      {"bad colour", R"({"Type": "Auto1", "WeaponSettings": "W", "BulletTracer": {"color": [1]}})", "four numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a message left by an earlier case could satisfy the checks of this one.
    logs().Clear();
    EXPECT_EQ(UnitsWeaponAsset::FromJson(c.json, c.name), nullptr);
    EXPECT_TRUE(HasLog(engine::LogType::Error, std::string("Third-person weapon ") + c.name + " is refused"));
    EXPECT_TRUE(HasLog(engine::LogType::Error, c.reason));
  }
  // A sound asset whose definition is not there builds no template, and says so once.
  logs().Clear();
  // Parsing succeeds although the definition doesn't exist, because the path is only followed when
  // Template() is called.
  auto asset = UnitsWeaponAsset::FromJson(R"({"Type": "Auto1", "WeaponSettings": "Weapons/Nothing"})", "Ghost");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->Template(), nullptr);
  // The second call gives null again without a second error, so a failed build is remembered and a
  // caller asking repeatedly doesn't flood the log.
  EXPECT_EQ(asset->Template(), nullptr);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Weapons/Nothing"), 1);
}

}  // namespace
}  // namespace thirdpersontest
