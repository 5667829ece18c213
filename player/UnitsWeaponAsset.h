#pragma once
// A third-person weapon as a data asset: "<Name>.unitweapon" under Resources (the game's are in
// "UnitsWeapons"), JSON that describes the weapon template a body or a soldier holds. The
// template, named after the file, is built on first use:
//
//   {
//     "Type": "Auto1",                       // the pose: a ThirdPersonWeaponController::WeaponViewType name
//     "WeaponSettings": "Weapons/AK47",      // the definition it shares with the first-person weapon
//     "WeaponID": 3,                         // optional: the definition's item id when left out
//     "bulletSpawnPoint": [0, 0.05, 0.7],    // optional: local point of the muzzle; no rays without it
//     "casingSpawnPoints": [[0.05, 0.05, 0.1]],
//     "muzzleflash": true,                   // optional: the model shows a front muzzle flash
//     "minigunBarrel": [0, 0, 0.35],         // optional: local point of the spinning barrel
//     "BulletTracer": {"shader": "Tracer", "color": [1, 0.85, 0.5, 1]}   // optional tracer material
//   }
//
// Template: "<Name>" (ThirdPersonWeaponController, WeaponComponentsLoader) with the child
// "Barrel" when a barrel is given; its visual parts are the template "<Name> Parts"
// (WeaponComponents, "Main" and "Reload" audio sources, "BulletSpawn", "Casing<i>", "Muzzle").
//
// An asset is refused (an error line naming it, and no asset) when the document is no JSON object,
// "Type" or "WeaponSettings" is missing or not known, a field has the wrong type, a point is not
// three finite numbers, or WeaponID is negative. The definition is looked up when the template is
// built: a missing one is an error line and no template.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Material.h"
#include "player/ThirdPersonWeaponController.h"

class UnitsWeaponAsset : public engine::Object {
 public:
  static constexpr const char* kExtension = ".unitweapon";

  explicit UnitsWeaponAsset(std::string name) : Object(std::move(name)) {}

  ThirdPersonWeaponController::WeaponViewType Type = ThirdPersonWeaponController::WeaponViewType::NotWeapon;
  std::string WeaponSettingsPath;
  std::optional<int> WeaponID;
  std::optional<engine::Vector3> BulletSpawnPoint;
  std::vector<engine::Vector3> CasingSpawnPoints;
  bool Muzzleflash = false;
  std::optional<engine::Vector3> MinigunBarrel;
  std::shared_ptr<engine::Material> BulletTracer;

  // The weapon template (never live), built on first use; null, with an error line, when its
  // definition is missing.
  ThirdPersonWeaponController* Template();

  // The asset a document describes, named `name`; null, with an error line, when it is refused.
  static std::shared_ptr<UnitsWeaponAsset> FromJson(std::string_view text, std::string_view name);
  // Parses a pose name ("Auto1"); none for an unknown one.
  static std::optional<ThirdPersonWeaponController::WeaponViewType> ParseType(std::string_view name);
  // Lets Resources load ".unitweapon" files (register again after Resources::Clear). The weapon
  // definitions' loader is the caller's to register.
  static void RegisterFileLoader();

 private:
  engine::Ref<ThirdPersonWeaponController> _template;
  bool _refusedLogged = false;
};
