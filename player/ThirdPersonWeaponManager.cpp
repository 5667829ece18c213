/*
 * Builds a single lookup table of weapon templates the first time it is asked for. The static
 * accessor creates the object that holds the table and fills it from one resources folder; lookups
 * by name then read the table without loading anything.
 */
#include "player/ThirdPersonWeaponManager.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "player/UnitsWeaponAsset.h"

ThirdPersonWeaponManager* ThirdPersonWeaponManager::Instanse() {
  if (ThirdPersonWeaponManager* existing = _instance.get()) return existing;
  engine::GameObject* object = engine::GameObject::Create(kObjectName);
  auto* manager = object->AddComponent<ThirdPersonWeaponManager>();
  // Set before loading, so a call back into this accessor during Load gets this manager instead of
  // creating a second one.
  _instance = manager;
  manager->Load();
  return manager;
}

ThirdPersonWeaponController* ThirdPersonWeaponManager::Find(std::string_view name) const {
  auto it = _allWeapons.find(name);
  return it != _allWeapons.end() ? it->second.get() : nullptr;
}

void ThirdPersonWeaponManager::Load() {
  std::vector<ThirdPersonWeaponController*> templates;
  for (engine::GameObject* object : engine::Resources::LoadAll<engine::GameObject>(kFolder)) {
    if (auto* weapon = object->GetComponent<ThirdPersonWeaponController>()) templates.push_back(weapon);
  }
  for (ThirdPersonWeaponController* weapon : engine::Resources::LoadAll<ThirdPersonWeaponController>(kFolder)) {
    templates.push_back(weapon);
  }
  for (UnitsWeaponAsset* asset : engine::Resources::LoadAll<UnitsWeaponAsset>(kFolder)) {
    if (ThirdPersonWeaponController* weapon = asset->Template()) templates.push_back(weapon);
  }
  for (ThirdPersonWeaponController* weapon : templates) {
    const std::string& name = weapon->gameObject()->name();
    // emplace never overwrites, so the source loaded earlier wins a shared name. The pointer
    // comparison keeps quiet when two of the loads return the same template.
    auto [it, added] = _allWeapons.emplace(name, weapon);
    if (!added && it->second.get() != weapon) {
      engine::Debug::LogWarning("Third-person weapon \"" + name + "\" is there twice in " + kFolder +
                                "; the first one is kept");
    }
  }
}

void ThirdPersonWeaponManager::OnDestroy() {
  // A manager that is not the registered one must leave the registration alone.
  if (_instance.get() == this) _instance = nullptr;
}
