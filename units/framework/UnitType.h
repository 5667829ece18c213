#pragma once
// The type asset of the component units: names one unit document ("units/{0}.json") and one
// object template whose root holds a UniUnit::Unit and its UnitState; spawns units on the server,
// in play or parked for the pool, and the children of units that generate others.

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "units/UnitType.h"

namespace UniUnit {

class Unit;

class UnitType : public ::UnitType {
 public:
  using ::UnitType::UnitType;

  engine::Ref<engine::GameObject> unitTemplate;
  std::string configUnitName;

  std::string UnitTypeName() const override { return configUnitName; }
  ::Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override;
  engine::Task<::Unit*> SpawnDisabledUnit() override;
  void SaveCurrentConfig() override {}
  void LoadCurrentConfig() override;

  engine::GameObject* GenerateUnit(engine::Vector3 position, engine::Quaternion rotation);
  void OnConfigLoaded(const std::string& unitName);

  static float GetMoneyRewardFromConfig(const std::string& unitName);
  static int GetXPRewardFromConfig(const std::string& unitName);
  static std::string GetIconNameFromConfig(const std::string& unitName);
};

}  // namespace UniUnit
