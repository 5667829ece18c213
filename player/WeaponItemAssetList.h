#pragma once
// The weapons of the purchase showcase, in showing order.
//
// A data asset: "<name>.weaponlist" under Resources (the game's is "Weapons/WeaponItemAssetList"),
// JSON {"weaponList": [ <entry>, ... ]} with entries as WeaponItemAsset::FromJson reads them. An
// entry that can't be used (its definition refused or missing) is left out with an error line;
// the others stay. A document that is no such object is no list (an error line, and null).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "player/WeaponItemAsset.h"

class WeaponItemAssetList : public engine::Object {
 public:
  WeaponItemAssetList() = default;
  explicit WeaponItemAssetList(std::string name) : Object(std::move(name)) {}

  std::vector<std::shared_ptr<WeaponItemAsset>> weaponList;

  // The first entry whose definition's item name is `weaponName`; null when none is.
  WeaponItemAsset* GetWeapon(std::string_view weaponName) const;

  static std::shared_ptr<WeaponItemAssetList> FromJson(std::string_view text, std::string_view name);
  // Lets Resources load ".weaponlist" files; the lists find their definitions through Resources,
  // so WeaponSettings::RegisterFileLoader belongs with it.
  static void RegisterFileLoader();
};
