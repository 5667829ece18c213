#pragma once
// One weapon's definition, read by every part of the game that deals with weapons: the
// first-person weapon, the third-person weapons, the shop, the loadout and the HUD.
//
// Definitions are data assets: "<name>.weapon" files under Resources (the game's are in
// "Weapons"), JSON with one object per record, each field named as below; a field left out keeps
// its default. References name other assets by resource path:
//
//   {
//     "ShootSettings":  {"automaticFire": true, "fireRate": 600, "bulletDistance": 300,
//                        "projectile": "Weapons/Projectiles/Rocket"},
//     "ReloadSettings": {"casingDelay": 0.2},
//     "ShopSettings":   {"itemName": "AK47", "itemID": 3, "SlotID": 1, "MaxAmmoInMag": 30,
//                        "maxUnit": 5, "Damage": 25,
//                        "imageSprite": {"atlas": "Weapons/WeaponIcons", "sprite": "AK47"}},
//     "Prefabs":        {"casingPrefab": "Weapons/Casings/Rifle"},
//     "AudioClips":     {"shootSounds": ["Weapons/Audio/AK47Shot"], "reloadSound": "Weapons/Audio/AK47Reload"}
//   }
//
// Sprites are a lone sprite's path or {"atlas", "sprite"}; sounds are ".clip" paths; both are
// looked up when the definition loads (a missing one is a warning and stays none). Object
// templates are registered in code and may come later, so they are looked up when first used.
//
// A definition is refused (an error line naming the weapon, and no asset) when it is no JSON
// object, a record or field has the wrong type, "ShopSettings.itemName" or
// "ShootSettings.fireRate" is missing, or a value is out of range: fireRate, spreadSize, pellets
// and MaxAmmoInMag must be above 0 (for every kind of weapon), the accuracies 0 to 1, maxAngle at
// most 180, SlotID 0 to 9, every other number at least 0; a weapon that is not melee needs a
// maxUnit of at least 1, and maxUnit times MaxAmmoInMag must be an int. Every definition that
// loads can be divided by its rate, spread, pellet count and magazine size. Names a record does
// not know are warned about and ignored.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioClip.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/render/Sprite.h"

class WeaponSettings : public engine::Object {
 public:
  // An object template named by resource path, found through Resources on first use (and again
  // while it is missing); or set directly in code.
  class TemplateRef {
   public:
    TemplateRef() = default;
    TemplateRef(engine::GameObject* object) : _object(object) {}
    explicit TemplateRef(std::string path) : _path(std::move(path)) {}

    // The template, or null when there is none (a missing named template warns once).
    engine::GameObject* get() const;
    engine::GameObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // The resource path it names ("" when set in code or empty).
    const std::string& path() const { return _path; }

   private:
    std::string _path;
    mutable engine::Ref<engine::GameObject> _object;
    mutable bool _missingLogged = false;
  };

  struct MeleeSettingsData {
    bool isMeleeWeapon = false;
    float hitDistance = 1.f;  // not read by the game: a strike reaches 1
    float hitRadius = 2.f;    // not read by the game: a strike's radius is 2
  };

  struct ShootSettingsData {
    bool enableAim = false;
    bool automaticFire = false;
    float fireRate = 0.f;  // shots per minute; above 0 in every loaded definition
    float accuracyAimed = 0.99f;
    float accuracyNorm = 0.95f;
    float accuracyMin = 0.6f;
    float maxAngle = 15.f;  // degrees of spread at accuracy 0
    float bulletDistance = 500.f;
    float bulletForce = 500.f;
    bool useShotgunSpread = false;
    float spreadSize = 2.f;  // largest pellet offset at forward depth 15
    int pellets = 30;
    bool projectileWeapon = false;
    bool grenadeLauncher = false;
    TemplateRef projectile;
    float reloadTime = 0.f;  // seconds before a projectile launcher reloads
    bool grenade = false;
    float throwDelay = 0.15f;
    float hideGrenadeTimer = 0.75f;
    float showGrenadeTimer = 0.75f;
    bool flamethrower = false;
    bool minigun = false;
  };

  struct ReloadSettingsData {
    bool casingOnReload = false;
    float casingDelay = 0.f;
    bool hasBulletInMag = false;
    float enableBulletTimer = 1.f;
    bool usesInsert = false;  // reloads shell by shell
  };

  struct ImpactTagsData {
    std::string metalImpactStaticTag = "Metal (Static)";
    std::string metalImpactTag = "Metal";
    std::string woodImpactStaticTag = "Wood (Static)";
    std::string woodImpactTag = "Wood";
    std::string concreteImpactStaticTag = "Concrete (Static)";
    std::string concreteImpactTag = "Concrete";
    std::string dirtImpactStaticTag = "Dirt (Static)";
    std::string dirtImpactTag = "Dirt";
    std::string enemyImpactTag = "Enemy";
    std::string enemyImpactStaticTag = "Enemy (Static)";
  };

  struct ShopSettingsData {
    engine::Ref<engine::Sprite> imageSprite;
    engine::Ref<engine::Sprite> ammoSprite;
    int priceItem = 0;  // not read by the game: prices come from the store
    int priceUnit = 0;  // not read by the game
    int maxUnit = 0;    // magazines in magazine plus reserve
    int maxUnitStart = 0;
    int itemID = 0;
    int availableShortcut = 0;
    std::string itemName;  // the loadout, inventory and backend key of the weapon
    bool usableItem = false;
    int SlotID = 0;  // loadout slot, 0 to 9
    int MaxAmmoInMag = 30;
    int Damage = 10;
    float DamageArmorK = 1.f;
  };

  struct PrefabsData {
    TemplateRef casingPrefab;
    TemplateRef metalImpactStaticPrefab;
    TemplateRef metalImpactPrefab;
    TemplateRef woodImpactStaticPrefab;
    TemplateRef woodImpactPrefab;
    TemplateRef concreteImpactStaticPrefab;
    TemplateRef concreteImpactPrefab;
    TemplateRef dirtImpactStaticPrefab;
    TemplateRef dirtImpactPrefab;
    TemplateRef enemyImpactPrefab;
  };

  struct AudioClipsData {
    std::vector<engine::Ref<engine::AudioClip>> shootSounds;
    engine::Ref<engine::AudioClip> reloadSound;
    engine::Ref<engine::AudioClip> noBulletSound;
    std::vector<engine::Ref<engine::AudioClip>> metalImpact;
    std::vector<engine::Ref<engine::AudioClip>> woodImpact;
    std::vector<engine::Ref<engine::AudioClip>> concreteImpact;
    std::vector<engine::Ref<engine::AudioClip>> dirtImpact;
    std::vector<engine::Ref<engine::AudioClip>> enemyImpact;

    // One of shootSounds picked uniformly; null when there is none.
    engine::AudioClip* shootSound() const;
  };

  WeaponSettings() = default;
  explicit WeaponSettings(std::string name) : Object(std::move(name)) {}

  MeleeSettingsData MeleeSettings;
  ShootSettingsData ShootSettings;
  ReloadSettingsData ReloadSettings;
  ImpactTagsData ImpactTags;
  ShopSettingsData ShopSettings;
  PrefabsData Prefabs;
  AudioClipsData AudioClips;

  // The definition a document describes, named `name`; null, with an error line naming the
  // weapon (`name`) and the reason, when it is refused.
  static std::shared_ptr<WeaponSettings> FromJson(std::string_view text, std::string_view name);
  // The same from a parsed document.
  static std::shared_ptr<WeaponSettings> FromDocument(const nlohmann::json& document, std::string_view name);
  // Lets Resources load ".weapon" files (register again after Resources::Clear). The loaders of
  // the assets definitions name (sprites, audio clips) are the caller's to register.
  static void RegisterFileLoader();
};
