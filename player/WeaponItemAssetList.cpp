#include "player/WeaponItemAssetList.h"

WeaponItemAsset* WeaponItemAssetList::GetWeapon(std::string_view weaponName) const {
  for (const auto& entry : weaponList) {
    if (entry == nullptr) continue;
    WeaponSettings* settings = entry->weaponSettings.get();
    if (settings != nullptr && settings->ShopSettings.itemName == weaponName) return entry.get();
  }
  return nullptr;
}

std::shared_ptr<WeaponItemAssetList> WeaponItemAssetList::FromJson(std::string_view, std::string_view) {
  return nullptr;
}

void WeaponItemAssetList::RegisterFileLoader() {}
