#pragma once
// The registry of third-person weapon templates, from which allied soldiers take their weapons:
// every ThirdPersonWeaponController template of the resources folder "UnitsWeapons" (templates
// registered there in code, and the weapon data assets of UnitsWeaponAsset.h), keyed by the
// template's object name. Made on first use as the object "[ThirdPersonWeaponManager]".

#include <map>
#include <string>

#include "platform/core/Component.h"
#include "player/ThirdPersonWeaponController.h"

class ThirdPersonWeaponManager : public engine::Component {
 public:
  static constexpr const char* kFolder = "UnitsWeapons";
  static constexpr const char* kObjectName = "[ThirdPersonWeaponManager]";

  // The registry, created (and filled) on first use.
  static ThirdPersonWeaponManager* Instanse();
  const std::map<std::string, engine::Ref<ThirdPersonWeaponController>, std::less<>>& AllWeapons() const {
    return _allWeapons;
  }
  // The template of that name, or null.
  ThirdPersonWeaponController* Find(std::string_view name) const;

  void OnDestroy() override;

 private:
  void Load();

  static inline engine::Ref<ThirdPersonWeaponManager> _instance;
  std::map<std::string, engine::Ref<ThirdPersonWeaponController>, std::less<>> _allWeapons;
};
