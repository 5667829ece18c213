/*
 * Builds the name-to-type registry once, when the singleton is created, and answers lookups from
 * it. Build first registers the loaded types and then has each registered one load its
 * configuration. Lookups go through Instanse, so the first of them may pay for the whole load.
 */
#include "units/UnitTypeManager.h"

#include <exception>

#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/Resources.h"
#include "platform/core/Singleton.h"
#include "seams/AbstractUIManager.h"
#include "seams/Performance.h"
#include "units/UnitType.h"

UnitTypeManager* UnitTypeManager::Instanse() {
  return engine::Singleton<UnitTypeManager>::Get({.onCreated = [](UnitTypeManager& registry) { registry.Build(); }});
}

const std::map<std::string, engine::Ref<UnitType>, std::less<>>& UnitTypeManager::AllUnitTypes() {
  return Instanse()->_allUnitTypes;
}

UnitType* UnitTypeManager::GetUnitType(std::string_view name) {
  const auto& types = AllUnitTypes();
  // The map's std::less<> comparator lets it be searched by string_view without making a string.
  auto it = types.find(name);
  return it == types.end() ? nullptr : it->second.get();
}

void UnitTypeManager::Build() {
  bool clash = false;
  for (UnitType* type : engine::Resources::LoadAll<UnitType>("Zombies")) {
    // Types of one name cannot be told apart: the first (by path) stays, the others are left out.
    if (!_allUnitTypes.emplace(type->name(), type).second) clash = true;
  }
  if (clash) {
    engine::Debug::LogError("Некоторые UNIT_TYPE имеют одинаковые имена", this);
    if (Performance::DeveloperGUI) {
      engine::Task<OneButtonDialogRef> shown =
          AbstractUIManager::OneButtonDialog(DialogLocalization("UnitTypeNameError"), {});
      (void)shown;
    }
  }
  for (const auto& [name, type] : _allUnitTypes) {
    // Caught for each type, so one failing configuration does not keep the rest from loading.
    try {
      type->LoadCurrentConfig();
    } catch (const std::exception& e) {
      engine::Debug::LogError(e.what(), this);
    }
  }
}
