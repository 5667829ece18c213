#pragma once
// The asset that makes units of one type. Every kind derives its own; the registry loads
// them from the resource folder "Zombies". Types whose units can be parked let the pool keep
// assembled units of theirs.

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/AsyncSemaphore.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "units/ZombieMetaType.h"

class Unit;

class UnitType : public engine::Object {
 public:
  using Object::Object;

  virtual bool IsBoss() const { return _isBoss; }
  virtual void SetIsBoss(bool value) { _isBoss = value; }
  // True: the pool may keep parked units of this type.
  virtual bool CanSpawnDisabledUnit() const { return true; }
  // The name shown to players; the asset's name in the base.
  virtual std::string UnitTypeName() const { return name(); }
  // A unit at the pose, spawned on the network, passive (waiting to be awakened) or not.
  virtual Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) = 0;
  // A unit parked (deactivated) and fully assembled when the task completes.
  virtual engine::Task<Unit*> SpawnDisabledUnit() = 0;
  virtual void SaveCurrentConfig() = 0;
  // Fetches and applies the type's configuration, then sets Initialized.
  virtual void LoadCurrentConfig() = 0;

  // Parsed from its configured name on every read; 0 when the name is no kind.
  ZombieMetaType MetaType() const { return ZombieTypeHelper::ParseEnum<ZombieMetaType>(_metaType); }

  // Spawns through SpawnNewUnit one at a time across all types, 100 ms apart.
  engine::Task<Unit*> QueueSpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive);

  bool Initialized = false;
  static constexpr float kMaxReward = static_cast<float>(std::numeric_limits<int>::max());
  float Reward = 1.f;  // coins for the killer, 0 to kMaxReward
  int RewardExp = 0;   // experience for the killer, >= 0
  std::string IconName;

  // Unit-type data files ("<name>.unittype" under Resources/Zombies): a JSON object whose
  // "Kind" names the kind that reads it. Each kind registers its reader once.
  using KindReader = std::function<std::shared_ptr<UnitType>(const nlohmann::json& document, std::string name)>;
  static void RegisterKind(const std::string& kind, KindReader reader);
  // Registers the file loader of ".unittype" files with Resources (again after Resources::Clear).
  static void RegisterFileLoader();
  // The fields every kind shares, read from a data file's document (wrong types are ignored).
  // The fields every kind's type file may hold; `source` names the file in warnings.
  void ReadCommonFields(const nlohmann::json& document, const std::string& source);

 protected:
  bool _isBoss = false;
  std::string _metaType;

 private:
  static engine::AsyncSemaphore& Semaphore();
};
