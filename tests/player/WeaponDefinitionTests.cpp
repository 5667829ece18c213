/*
 * Checks how weapon definitions and showcase lists are read from JSON, by text through FromJson
 * and by path through Resources. A document with a fault in a known field is refused with a logged
 * reason, while an unknown field or an audio clip or sprite that can't be found only brings a
 * warning. Lists are more lenient: a bad entry is dropped and the others stay. The tests share the
 * static resource registry and data path, which the fixture sets up and resets around each one.
 * Log texts are part of what is checked, so rewording a message in the loader means changing it
 * here too.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioAssets.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/render/Sprite.h"
#include "player/WeaponItemAssetList.h"
#include "player/WeaponSettings.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;

// Points the resource system at a small folder of fixture weapons, some of them broken on purpose,
// in place of the shipped assets.
class WeaponDefinitionTest : public testsupport::EngineTest {
 protected:
  WeaponDefinitionTest() {
    // Starts from an empty registry, so nothing cached from another test can stand in for a file
    // in the fixture folder.
    engine::Resources::Clear();
    engine::RegisterAudioFileLoaders();
    engine::SpriteAtlas::RegisterFileLoaders();
    WeaponSettings::RegisterFileLoader();
    WeaponItemAssetList::RegisterFileLoader();
    // The path is joined by the compiler from two adjacent literals, so TARNBY_TEST_FIXTURES has
    // to be a string literal.
    engine::Application::SetDataPath(TARNBY_TEST_FIXTURES "/weapons");
  }
  ~WeaponDefinitionTest() override {
    engine::Resources::Clear();
    // The data path is static like the registry; emptying it keeps later tests from reading this
    // folder by accident.
    engine::Application::SetDataPath({});
  }
};

TEST_F(WeaponDefinitionTest, ANewDefinitionHasTheDocumentedDefaults) {
  // Built directly and not through FromJson, so these values come from the member initialisers
  // alone. Documents rely on them for the fields they leave out, so changing one here changes the
  // weapons that don't state it.
  WeaponSettings weapon;
  EXPECT_EQ(weapon.ShopSettings.MaxAmmoInMag, 30);
  EXPECT_EQ(weapon.ShopSettings.Damage, 10);
  EXPECT_FLOAT_EQ(weapon.ShopSettings.DamageArmorK, 1.f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.accuracyAimed, 0.99f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.accuracyNorm, 0.95f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.accuracyMin, 0.6f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.maxAngle, 15.f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.bulletDistance, 500.f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.bulletForce, 500.f);
  EXPECT_EQ(weapon.ShootSettings.pellets, 30);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.spreadSize, 2.f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.throwDelay, 0.15f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.hideGrenadeTimer, 0.75f);
  EXPECT_FLOAT_EQ(weapon.ShootSettings.showGrenadeTimer, 0.75f);
  EXPECT_FLOAT_EQ(weapon.ReloadSettings.enableBulletTimer, 1.f);
  EXPECT_FLOAT_EQ(weapon.MeleeSettings.hitDistance, 1.f);
  EXPECT_FLOAT_EQ(weapon.MeleeSettings.hitRadius, 2.f);
  const WeaponSettings::ImpactTagsData& tags = weapon.ImpactTags;
  // The tags are compared as one ordered list. The static tag comes first for metal, wood,
  // concrete and dirt, but second for the enemy, so both lists must keep that order when a tag is
  // added.
  EXPECT_EQ(std::vector<std::string>({tags.metalImpactStaticTag, tags.metalImpactTag, tags.woodImpactStaticTag,
                                      tags.woodImpactTag, tags.concreteImpactStaticTag, tags.concreteImpactTag,
                                      tags.dirtImpactStaticTag, tags.dirtImpactTag, tags.enemyImpactTag,
                                      tags.enemyImpactStaticTag}),
            std::vector<std::string>({"Metal (Static)", "Metal", "Wood (Static)", "Wood", "Concrete (Static)",
                                      "Concrete", "Dirt (Static)", "Dirt", "Enemy", "Enemy (Static)"}));
}

TEST_F(WeaponDefinitionTest, AMinimalDocumentKeepsTheDefaultsOfWhatItLeavesOut) {
  // Each record here is only partly filled, which shows that defaults are kept field by field and
  // not record by record: pellets becomes 8 while accuracyNorm next to it stays 0.95.
  auto weapon = WeaponSettings::FromJson(
      R"({"ShootSettings": {"fireRate": 120, "pellets": 8},
          "ShopSettings": {"itemName": "Sawn-off", "maxUnit": 3},
          "ImpactTags": {"enemyImpactTag": "Zombie"}})",
      "SawnOff");
  ASSERT_NE(weapon, nullptr);
  // The name comes from the second argument, not from itemName, which is a separate text.
  EXPECT_EQ(weapon->name(), "SawnOff");
  EXPECT_EQ(weapon->ShopSettings.itemName, "Sawn-off");
  EXPECT_FLOAT_EQ(weapon->ShootSettings.fireRate, 120.f);
  EXPECT_EQ(weapon->ShootSettings.pellets, 8);
  EXPECT_EQ(weapon->ShopSettings.MaxAmmoInMag, 30);
  EXPECT_EQ(weapon->ImpactTags.enemyImpactTag, "Zombie");
  EXPECT_EQ(weapon->ImpactTags.enemyImpactStaticTag, "Enemy (Static)");
  EXPECT_FLOAT_EQ(weapon->ShootSettings.accuracyNorm, 0.95f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Every refused definition names the weapon, and says what is wrong with it.
struct BadDefinition {
  // Also becomes the test's name in the suite, so it must stay unique after its non-alphanumeric
  // characters are replaced.
  const char* what;
  const char* document;
  // A part of the expected message, usually the field's path, so the wording around it may change.
  const char* reason;
};

// Inherits the weapon fixture and adds the parameter, so each case runs as its own test with a
// fresh registry.
class RefusedDefinitionTest : public WeaponDefinitionTest, public ::testing::WithParamInterface<BadDefinition> {};

TEST_P(RefusedDefinitionTest, IsRefusedWithALineNamingTheWeapon) {
  const BadDefinition& bad = GetParam();
  std::shared_ptr<WeaponSettings> weapon;
  // Broken JSON has to end in a null result and a log line, never in an exception reaching the
  // caller. The pointer is declared outside because the macro gives its statement a scope of its
  // own.
  ASSERT_NO_THROW(weapon = WeaponSettings::FromJson(bad.document, "Blunderbuss"));
  EXPECT_EQ(weapon, nullptr);
  // Exactly one refusal line: a definition is reported once even where several things are missing,
  // as in the empty document.
  EXPECT_EQ(logs().Count(LogType::Error, "Weapon Blunderbuss is refused"), 1)
      << testing::PrintToString(logs().messages());
  // The logged messages are printed on failure, so a changed wording can be seen without a
  // debugger.
  EXPECT_TRUE(HasLog(LogType::Error, bad.reason)) << testing::PrintToString(logs().messages());
}

// Sound except for what each case changes.
#define SHOP R"("ShopSettings": {"itemName": "Blunderbuss", "maxUnit": 4})"

// SHOP is joined to the raw strings around it, so the text before it has to end in a comma and the
// text after it has to close the object. The capacity case multiplies 2000000000 by 30, giving
// 60000000000, far above the int limit of 2147483647, though each factor fits by itself. "No room
// for a magazine" leaves maxUnit out, so it stays at 0. "[1, 2, 3]" is valid JSON of the wrong
// kind and gets a different reason from text that can't be parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDefinitionTest,
    ::testing::Values(
        BadDefinition{"zero rate", R"({"ShootSettings": {"fireRate": 0}, )" SHOP "}", "ShootSettings.fireRate"},
        BadDefinition{"negative rate", R"({"ShootSettings": {"fireRate": -600}, )" SHOP "}", "ShootSettings.fireRate"},
        BadDefinition{"missing rate", R"({"ShootSettings": {"automaticFire": true}, )" SHOP "}",
                      "ShootSettings.fireRate is missing"},
        BadDefinition{"zero pellets", R"({"ShootSettings": {"fireRate": 60, "pellets": 0}, )" SHOP "}",
                      "ShootSettings.pellets"},
        BadDefinition{"negative pellets", R"({"ShootSettings": {"fireRate": 60, "pellets": -8}, )" SHOP "}",
                      "ShootSettings.pellets"},
        BadDefinition{"zero spread", R"({"ShootSettings": {"fireRate": 60, "spreadSize": 0}, )" SHOP "}",
                      "ShootSettings.spreadSize"},
        BadDefinition{"negative magazine",
                      R"({"ShootSettings": {"fireRate": 60},
                          "ShopSettings": {"itemName": "Blunderbuss", "maxUnit": 4, "MaxAmmoInMag": -30}})",
                      "ShopSettings.MaxAmmoInMag"},
        BadDefinition{"zero magazine",
                      R"({"ShootSettings": {"fireRate": 60},
                          "ShopSettings": {"itemName": "Blunderbuss", "maxUnit": 4, "MaxAmmoInMag": 0}})",
                      "ShopSettings.MaxAmmoInMag"},
        BadDefinition{"no room for a magazine", R"({"ShootSettings": {"fireRate": 60},
                          "ShopSettings": {"itemName": "Blunderbuss"}})",
                      "ShopSettings.maxUnit"},
        BadDefinition{"capacity beyond int",
                      R"({"ShootSettings": {"fireRate": 60},
                          "ShopSettings": {"itemName": "Blunderbuss", "maxUnit": 2000000000, "MaxAmmoInMag": 30}})",
                      "ShopSettings.maxUnit times MaxAmmoInMag"},
        BadDefinition{"slot beyond 9",
                      R"({"ShootSettings": {"fireRate": 60},
                          "ShopSettings": {"itemName": "Blunderbuss", "maxUnit": 4, "SlotID": 10}})",
                      "ShopSettings.SlotID"},
        BadDefinition{"fractional magazine",
                      R"({"ShootSettings": {"fireRate": 60},
                          "ShopSettings": {"itemName": "Blunderbuss", "maxUnit": 4, "MaxAmmoInMag": 7.5}})",
                      "ShopSettings.MaxAmmoInMag must be a whole number"},
        BadDefinition{"missing item name", R"({"ShootSettings": {"fireRate": 60}, "ShopSettings": {"maxUnit": 4}})",
                      "ShopSettings.itemName is missing"},
        BadDefinition{"no shop record", R"({"ShootSettings": {"fireRate": 60}})", "ShopSettings.itemName is missing"},
        BadDefinition{"empty document", "{}", "ShootSettings.fireRate is missing"},
        BadDefinition{"rate as text", R"({"ShootSettings": {"fireRate": "fast"}, )" SHOP "}",
                      "ShootSettings.fireRate must be a number"},
        BadDefinition{"flag as number", R"({"ShootSettings": {"fireRate": 60, "minigun": 1}, )" SHOP "}",
                      "ShootSettings.minigun must be true or false"},
        BadDefinition{"record not an object", R"({"ShootSettings": [60], )" SHOP "}",
                      "ShootSettings is not a JSON object"},
        BadDefinition{"sound list not a list",
                      R"({"ShootSettings": {"fireRate": 60}, "AudioClips": {"shootSounds": "Bang"}, )" SHOP "}",
                      "AudioClips.shootSounds must be a list"},
        BadDefinition{"template not a path", R"({"ShootSettings": {"fireRate": 60, "projectile": 7}, )" SHOP "}",
                      "ShootSettings.projectile must be the resource path"},
        BadDefinition{"accuracy above 1", R"({"ShootSettings": {"fireRate": 60, "accuracyNorm": 1.5}, )" SHOP "}",
                      "ShootSettings.accuracyNorm"},
        BadDefinition{"negative wait", R"({"ShootSettings": {"fireRate": 60, "throwDelay": -1}, )" SHOP "}",
                      "ShootSettings.throwDelay"},
        BadDefinition{"malformed JSON", R"({"ShootSettings": {"fireRate": 60}, )", "can't be read"},
        BadDefinition{"not an object", "[1, 2, 3]", "is not a JSON object"},
        BadDefinition{"not JSON at all", "fireRate = 600", "can't be read"},
        BadDefinition{"empty text", "", "can't be read"}),
    [](const ::testing::TestParamInfo<BadDefinition>& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter name, so "slot beyond
      // 9" turns into "slot_beyond_9".
      std::string name;
      // The cast matters because isalnum is undefined for negative values, which a plain char may
      // hold.
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

#undef SHOP

// The counterpart of the "no room for a magazine" case: maxUnit is left out here too, but
// isMeleeWeapon lifts that demand. The fire rate is still given.
TEST_F(WeaponDefinitionTest, AMeleeWeaponNeedsNoReserve) {
  auto knife = WeaponSettings::FromJson(
      R"({"MeleeSettings": {"isMeleeWeapon": true}, "ShootSettings": {"fireRate": 60},
          "ShopSettings": {"itemName": "Knife", "MaxAmmoInMag": 1}})",
      "Knife");
  ASSERT_NE(knife, nullptr);
  EXPECT_TRUE(knife->MeleeSettings.isMeleeWeapon);
  EXPECT_EQ(knife->ShopSettings.maxUnit, 0);
}

// Field names are matched by exact case, so "firerate" is an unknown field and its 6000 must not
// replace the 60. "Reload" is not the record ReloadSettings, so usesInsert inside it has no effect
// either. Both are warnings, and the weapon still loads.
TEST_F(WeaponDefinitionTest, MisspeltFieldsAreWarnedAboutAndTheRestLoads) {
  auto weapon = WeaponSettings::FromJson(
      R"({"ShootSettings": {"fireRate": 60, "firerate": 6000},
          "ShopSettings": {"itemName": "Colt", "maxUnit": 4},
          "Reload": {"usesInsert": true}})",
      "Colt");
  ASSERT_NE(weapon, nullptr);
  EXPECT_FLOAT_EQ(weapon->ShootSettings.fireRate, 60.f);
  EXPECT_FALSE(weapon->ReloadSettings.usesInsert);
  EXPECT_TRUE(HasLog(LogType::Warning, "Weapon Colt: ShootSettings has no field \"firerate\""));
  EXPECT_TRUE(HasLog(LogType::Warning, "Weapon Colt: there is no record \"Reload\""));
}

TEST_F(WeaponDefinitionTest, ReferencesResolveThroughResourcesAndMissingOnesAreLeftOut) {
  auto shot = std::make_shared<engine::AudioClip>("Shot", 0.3f);
  // The clip and the atlas are registered before the definition is read, because sounds and
  // sprites are looked up while it loads.
  engine::Resources::Register("Sounds/Shot", shot);
  auto atlas = std::make_shared<engine::SpriteAtlas>("Icons");
  atlas->Add(std::make_shared<engine::Sprite>("Colt", "Icons.png", engine::Rect{}));
  engine::Resources::Register("UI/Icons", atlas);

  auto weapon = WeaponSettings::FromJson(
      R"({"ShootSettings": {"fireRate": 60, "projectile": "Projectiles/Bullet"},
          "ShopSettings": {"itemName": "Colt", "maxUnit": 4,
                           "imageSprite": {"atlas": "UI/Icons", "sprite": "Colt"},
                           "ammoSprite": {"atlas": "UI/Icons", "sprite": "NoSuchSprite"}},
          "AudioClips": {"shootSounds": ["Sounds/Shot", "Sounds/Missing"], "reloadSound": "Sounds/Missing"}})",
      "Colt");
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->ShopSettings.imageSprite.get(), atlas->GetSprite("Colt").get());
  // The atlas exists but has no such sprite, so the reference stays empty and the weapon is kept.
  EXPECT_EQ(weapon->ShopSettings.ammoSprite.get(), nullptr);
  // The missing clip is left out of the list and leaves no null entry, so a random pick from it
  // can't land on nothing.
  ASSERT_EQ(weapon->AudioClips.shootSounds.size(), 1u);
  EXPECT_EQ(weapon->AudioClips.shootSound(), shot.get());
  EXPECT_EQ(weapon->AudioClips.reloadSound.get(), nullptr);
  EXPECT_TRUE(HasLog(LogType::Warning, "Weapon Colt: AudioClips.reloadSound names the audio clip \"Sounds/Missing\""));
  EXPECT_TRUE(HasLog(LogType::Warning, "Weapon Colt: ShopSettings.ammoSprite names the sprite NoSuchSprite"));

  // Object templates are made in code, possibly after the definition loaded.
  EXPECT_EQ(weapon->ShootSettings.projectile.get(), nullptr);
  // The path is kept even though nothing is registered under it yet; that is what lets the
  // reference resolve later.
  EXPECT_EQ(weapon->ShootSettings.projectile.path(), "Projectiles/Bullet");
  engine::GameObject* bullet = engine::GameObject::CreateTemplate("Bullet");
  engine::Resources::RegisterObject("Projectiles/Bullet", bullet);
  // The same definition now finds the bullet without being read again, so the lookup happens when
  // the reference is used.
  EXPECT_EQ(weapon->ShootSettings.projectile.get(), bullet);
  engine::DestroyImmediate(bullet);
}

TEST_F(WeaponDefinitionTest, ShootSoundIsNoneWithoutSoundsAndOneOfThemOtherwise) {
  WeaponSettings weapon;
  // With an empty list there is nothing to pick from, and the caller gets null.
  EXPECT_EQ(weapon.AudioClips.shootSound(), nullptr);
  engine::AudioClip a("A", 0.1f), b("B", 0.1f);
  weapon.AudioClips.shootSounds = {&a, &b};
  std::set<engine::AudioClip*> picked;
  // The pick is random, so one draw proves little. With two equally likely clips, the chance that
  // 200 draws miss one of them is 2 to the power of -199, so a failure here means a clip is never
  // chosen.
  for (int i = 0; i < 200; ++i) picked.insert(weapon.AudioClips.shootSound());
  EXPECT_EQ(picked, (std::set<engine::AudioClip*>{&a, &b}));
}

// A folder with good and bad definitions: each bad one is refused by name, the others load.
TEST_F(WeaponDefinitionTest, TheLoaderKeepsTheSoundDefinitionsOfAFolder) {
  // LoadAll filters by type: the showcase list lies under the same path but is not among the
  // results. The names are compared in order, so the order of loading is checked as well.
  std::vector<WeaponSettings*> weapons = engine::Resources::LoadAll<WeaponSettings>("Weapons");
  std::vector<std::string> names;
  for (WeaponSettings* weapon : weapons) names.push_back(weapon->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Pistol", "PistolCopy"}));
  EXPECT_TRUE(HasLog(LogType::Error, "Weapon Jammed is refused: ShootSettings.fireRate"));
  EXPECT_TRUE(HasLog(LogType::Error, "Weapon Torn is refused: its document can't be read"));

  WeaponSettings* pistol = engine::Resources::Load<WeaponSettings>("Weapons/Pistol");
  ASSERT_NE(pistol, nullptr);
  // 12 differs from the default of 30, so the value must have come from the file.
  EXPECT_EQ(pistol->ShopSettings.MaxAmmoInMag, 12);
  ASSERT_EQ(pistol->AudioClips.shootSounds.size(), 1u);
  EXPECT_EQ(pistol->AudioClips.shootSounds[0]->name(), "Shot");
  // A refused definition stays null when asked for by its own path, so callers have to check the
  // result of Load.
  EXPECT_EQ(engine::Resources::Load<WeaponSettings>("Weapons/Jammed"), nullptr);
}

TEST_F(WeaponDefinitionTest, AShowcaseListKeepsTheEntriesWhoseWeaponsLoad) {
  auto* list = engine::Resources::Load<WeaponItemAssetList>("Weapons/Showcase");
  ASSERT_NE(list, nullptr);
  // Entries whose weapon didn't load are dropped, so positions in weaponList can differ from
  // positions in the document.
  ASSERT_EQ(list->weaponList.size(), 2u);
  WeaponItemAsset* pistol = list->weaponList[0].get();
  // The entry points at the shared definition from Resources and holds no copy of its own.
  EXPECT_EQ(pistol->weaponSettings.get(), engine::Resources::Load<WeaponSettings>("Weapons/Pistol"));
  EXPECT_FLOAT_EQ(pistol->modelScale, 1.5f);
  // Only the path is checked, since no model object is registered in this test.
  EXPECT_EQ(pistol->weaponModel.path(), "Models/Pistol");
  // This entry shows the scale used when the document gives none.
  EXPECT_FLOAT_EQ(list->weaponList[1]->modelScale, 1.f);
  EXPECT_TRUE(HasLog(LogType::Error, "the weapon Weapons/Jammed did not load"));
  EXPECT_TRUE(HasLog(LogType::Error, "the weapon Weapons/Torn did not load"));
  EXPECT_TRUE(HasLog(LogType::Error, "the weapon Weapons/NoSuchWeapon did not load"));

  // Two entries of one item name: the first is the one found.
  EXPECT_EQ(list->GetWeapon("Pistol"), pistol);
  // The Jammed entry was dropped while loading, so searching for it gives null just as for an
  // unknown name.
  EXPECT_EQ(list->GetWeapon("Jammed"), nullptr);
  EXPECT_EQ(list->GetWeapon(""), nullptr);
}

TEST_F(WeaponDefinitionTest, AMalformedListIsNoList) {
  // Here the list as a whole is unusable: empty text, an array at the top, weaponList as an
  // object, the key missing under another name, and text that breaks off. All five give null,
  // unlike a single bad entry, which costs only itself.
  for (const char* text : {"", "[]", R"({"weaponList": {}})", R"({"weapons": []})", R"({"weaponList": [)"}) {
    logs().Clear();
    EXPECT_EQ(WeaponItemAssetList::FromJson(text, "Broken"), nullptr) << text;
    EXPECT_TRUE(HasLog(LogType::Error, "Weapon list Broken")) << text;
  }
  // Of three entries, the first is a bare number and the second has a negative scale, so only the
  // third is kept. The messages count from 0 by position in the document, which lets an author
  // find the entry even though the loaded list is shorter.
  auto list = WeaponItemAssetList::FromJson(
      R"({"weaponList": [7, {"weaponSettings": "Weapons/Pistol", "modelScale": -1}, {"weaponSettings": "Weapons/Pistol"}]})",
      "Odd");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->weaponList.size(), 1u);
  EXPECT_TRUE(HasLog(LogType::Error, "entry 0 of Odd is left out"));
  EXPECT_TRUE(HasLog(LogType::Error, "entry 1 of Odd is left out: \"modelScale\""));
}

TEST_F(WeaponDefinitionTest, GetWeaponSkipsEntriesWhoseDefinitionIsGone) {
  WeaponItemAssetList list;
  // Held by a shared_ptr so that the test can end its life halfway through, while the other
  // definition lives on the stack until the end.
  auto gone = std::make_shared<WeaponSettings>("Gone");
  gone->ShopSettings.itemName = "Rifle";
  WeaponSettings kept("Kept");
  kept.ShopSettings.itemName = "Rifle";
  list.weaponList.push_back(std::make_shared<WeaponItemAsset>());
  // The entry gets a raw pointer and does not own the definition, so the shared_ptr above stays
  // its sole owner.
  list.weaponList.back()->weaponSettings = gone.get();
  // A null entry sits between the two real ones, so the second search has to step over it.
  list.weaponList.push_back(nullptr);
  list.weaponList.push_back(std::make_shared<WeaponItemAsset>());
  list.weaponList.back()->weaponSettings = &kept;
  // Both definitions have the item name "Rifle", and the earlier entry wins while its definition
  // is alive.
  EXPECT_EQ(list.GetWeapon("Rifle")->weaponSettings.get(), gone.get());
  // Destroys the first definition. Its entry stays in the list with a reference that no longer
  // leads anywhere, so the search must pass it and the null entry before reaching the third.
  gone.reset();
  EXPECT_EQ(list.GetWeapon("Rifle")->weaponSettings.get(), &kept);
}

}  // namespace
