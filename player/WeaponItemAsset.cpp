/*
 * Turns one JSON entry of a showcase list into an item. The entry's own fields are checked first
 * and its weapon definition is loaded last, so a malformed entry is refused without loading
 * anything. An unknown field only causes a warning.
 */
#include "player/WeaponItemAsset.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Resources.h"

std::shared_ptr<WeaponItemAsset> WeaponItemAsset::FromJson(const nlohmann::json& entry, std::string_view source) {
  auto refuse = [&](const std::string& why) {
    engine::Debug::LogError(engine::Format("Weapon showcase entry {0} is left out: {1}", source, why));
    return nullptr;
  };
  if (!entry.is_object()) return refuse("it is not a JSON object");
  auto settings = entry.find("weaponSettings");
  if (settings == entry.end() || !settings->is_string() || settings->get<std::string>().empty()) {
    return refuse("\"weaponSettings\" must name a weapon definition");
  }
  auto item = std::make_shared<WeaponItemAsset>();
  for (const auto& [key, value] : entry.items()) {
    if (key == "weaponSettings") continue;
    if (key == "weaponModel") {
      // A null or empty path means no display model. A named one is not looked up here, so a
      // missing template doesn't refuse the entry.
      if (value.is_null()) continue;
      if (!value.is_string()) return refuse("\"weaponModel\" must be the resource path of an object template");
      if (!value.get<std::string>().empty()) item->weaponModel = WeaponSettings::TemplateRef(value.get<std::string>());
    } else if (key == "modelScale") {
      // The type test comes first because get throws on a value that is not a number. A scale of
      // 1000 passes and 0 is refused.
      if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() <= 0.0 ||
          value.get<double>() > 1000.0) {
        return refuse("\"modelScale\" must be a number above 0 and at most 1000");
      }
      item->modelScale = value.get<float>();
    } else {
      engine::Debug::LogWarning(
          engine::Format("Weapon showcase entry {0}: there is no field \"{1}\"; ignored", source, key));
    }
  }
  std::string path = settings->get<std::string>();
  WeaponSettings* weapon = engine::Resources::Load<WeaponSettings>(path);
  if (weapon == nullptr) return refuse(engine::Format("the weapon {0} did not load", path));
  item->weaponSettings = weapon;
  // The item takes the name of its definition; the entry has no name field.
  item->SetName(weapon->name());
  return item;
}
