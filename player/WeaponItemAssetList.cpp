/*
 * Loads the showcase list from JSON and finds weapons in it by item name. The file loader reads
 * the text and hands it to FromJson, which passes each array element to WeaponItemAsset::FromJson
 * and keeps the items that come back. File order is kept, and it decides which of two entries with
 * the same item name is found.
 */
#include "player/WeaponItemAssetList.h"

#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"

WeaponItemAsset* WeaponItemAssetList::GetWeapon(std::string_view weaponName) const {
  for (const auto& entry : weaponList) {
    if (entry == nullptr) continue;
    // An entry whose definition reference is null is skipped.
    WeaponSettings* settings = entry->weaponSettings.get();
    if (settings != nullptr && settings->ShopSettings.itemName == weaponName) return entry.get();
  }
  return nullptr;
}

std::shared_ptr<WeaponItemAssetList> WeaponItemAssetList::FromJson(std::string_view text, std::string_view name) {
  std::string error;
  const std::optional<nlohmann::json> document = engine::JsonUtility::Parse(text, name, &error);
  if (!document) {
    engine::Debug::LogError(engine::Format("Weapon list {0} can't be read ({1}); no list", name, error));
    return nullptr;
  }
  // The iterator is only a placeholder when the document is no object; the is_object test below
  // stops the condition before it is compared.
  auto entries = document->is_object() ? document->find("weaponList") : nlohmann::json::const_iterator();
  if (!document->is_object() || entries == document->end() || !entries->is_array()) {
    engine::Debug::LogError(
        engine::Format("Weapon list {0} is not a JSON object with a \"weaponList\" array; no list", name));
    return nullptr;
  }
  auto list = std::make_shared<WeaponItemAssetList>(std::string(name));
  int index = 0;
  for (const nlohmann::json& entry : *entries) {
    if (auto item = WeaponItemAsset::FromJson(entry, engine::Format("{0} of {1}", index, name))) {
      list->weaponList.push_back(std::move(item));
    }
    // Refused entries are counted too, so the number in an error line is the entry's zero-based
    // position in the file.
    ++index;
  }
  return list;
}

void WeaponItemAssetList::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(
      ".weaponlist", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
        std::string name = file.stem().string();
        std::optional<std::string> text = engine::Files::ReadAllText(file);
        if (!text) {
          engine::Debug::LogError(engine::Format("Weapon list {0} can't be read; no list", file.string()));
          return nullptr;
        }
        return FromJson(*text, name);
      });
}
