#pragma once
// One weapon of the purchase showcase: its definition and the model shown for it.

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Object.h"
#include "player/WeaponSettings.h"

class WeaponItemAsset : public engine::Object {
 public:
  WeaponItemAsset() = default;
  explicit WeaponItemAsset(std::string name) : Object(std::move(name)) {}

  engine::Ref<WeaponSettings> weaponSettings;
  WeaponSettings::TemplateRef weaponModel;  // the display model
  float modelScale = 1.f;

  // An entry as a showcase list holds it: {"weaponSettings": "<path of a .weapon>",
  // "weaponModel": "<template path>", "modelScale": 1}. Null, with an error line naming
  // `source`, when the definition it names does not load or a field is wrong.
  static std::shared_ptr<WeaponItemAsset> FromJson(const nlohmann::json& entry, std::string_view source);
};
