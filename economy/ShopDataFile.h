#pragma once
// The weapon catalogue as a data asset: "ShopData.shopdata" under Resources, the loadout's
// "ShopData". JSON {"AllWeapons": ["Weapons/Machete", "Weapons/AK47", ...]}: the weapon
// definitions by resource path, in the shops' order. A path that names no definition is left
// out with an error line and the others stay; a document that is no such object is no
// catalogue (an error line, and null).

#include <memory>
#include <string_view>

#include "economy/Inventory.h"

class ShopDataFile {
 public:
  ShopDataFile() = delete;

  static std::shared_ptr<ShopData> FromJson(std::string_view text, std::string_view name);
  // Lets Resources load ".shopdata" files. The entries are found through Resources: the weapon
  // definitions' loader (WeaponSettings::RegisterFileLoader) is needed too.
  static void RegisterFileLoader();
};
