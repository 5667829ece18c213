#pragma once
// The type asset of the component units: names one unit document ("units/{0}.json") and one
// object template whose root holds a UniUnit::Unit and its UnitState; spawns units on the server,
// in play or parked for the pool, and the children of units that generate others.

#include <optional>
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
  ~UnitType() override;

  // The kind name of component unit types in ".unittype" files.
  static constexpr const char* kKind = "ComponentUnitType";

  engine::Ref<engine::GameObject> unitTemplate;
  std::string configUnitName;
  // A type file names its template by resource path; it is looked up when first needed.
  std::string unitTemplatePath;

  std::string UnitTypeName() const override { return configUnitName; }
  // Server only. Null, with an error line, when no server runs or the template is unusable.
  ::Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override;
  // Completes when the parked unit has assembled on the server; fails when it could not be
  // spawned, its assembly stopped, or it was destroyed before it loaded.
  engine::Task<::Unit*> SpawnDisabledUnit() override;
  void SaveCurrentConfig() override {}
  // Fire and forget; a refused document leaves the type uninitialised.
  void LoadCurrentConfig() override;

  engine::GameObject* GenerateUnit(engine::Vector3 position, engine::Quaternion rotation);
  void OnConfigLoaded(const std::string& unitName);

  // 0 (logged) when the unit is not stored or its value is missing or out of range.
  static float GetMoneyRewardFromConfig(const std::string& unitName);
  static int GetXPRewardFromConfig(const std::string& unitName);
  // Empty when the unit is not stored.
  static std::string GetIconNameFromConfig(const std::string& unitName);

  // Registers the reader of ".unittype" files of this kind: {"Kind": "ComponentUnitType",
  // "configUnitName": "...", "unitTemplate": "<resource path of the unit's object template>"}.
  static void RegisterKind();

 private:
  engine::GameObject* Template();
  // The template made into a unit at the pose, with its networked state filled; not spawned.
  engine::GameObject* MakeUnit(engine::Vector3 position, engine::Quaternion rotation);
  engine::Task<void> LoadConfigTask();
  static std::optional<float> MoneyReward(const std::string& unitName);
  static std::optional<int> XPReward(const std::string& unitName);

  int _configSubscription = 0;
};

}  // namespace UniUnit
