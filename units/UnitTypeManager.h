#pragma once
// The registry of every unit type by asset name, built from the resource folder "Zombies"
// when the scene first needs it.

#include <map>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class UnitType;

class UnitTypeManager : public engine::Component {
 public:
  // The scene's registry; made, filled and loading its types' configurations on first use.
  static UnitTypeManager* Instanse();
  static void Init() { Instanse(); }
  static const std::map<std::string, engine::Ref<UnitType>, std::less<>>& AllUnitTypes();
  // Null when there is no type of that name.
  static UnitType* GetUnitType(std::string_view name);

 private:
  void Build();
  std::map<std::string, engine::Ref<UnitType>, std::less<>> _allUnitTypes;
};

// Placed in a scene so that every type's configuration starts loading as the scene starts.
class Initializer : public engine::Component {
 protected:
  void Start() override { UnitTypeManager::Instanse(); }
};
