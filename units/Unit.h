#pragma once
// The networked base of every computer-controlled unit of every kind. Match code (waves,
// herds, pool, level progress) drives units only through these operations and never needs
// to know the kind.

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"

class UnitType;

class Unit : public engine::NetworkBehaviour {
 public:
  // The type name is the first synchronised value; a kind's own block follows it (bits 2 and up).
  static constexpr std::uint32_t kUnitTypeNameBit = 1;

  Unit() = default;
  Unit(const Unit& other);

  // Finished assembling: may be counted as loaded.
  virtual bool Initialized() const = 0;
  // In play and not dead.
  virtual bool Alive() const = 0;
  // A passive unit starts to act.
  virtual void Awaken() = 0;
  // A parked unit comes into play at that pose, awake or passive.
  virtual void Activate(engine::Vector3 position, engine::Quaternion rotation, bool awakenedByDefault) = 0;
  // The unit leaves play and can be parked.
  virtual void Deactivate() = 0;

  // The type asset of the synchronised name; null (logged) when the registry has no such name.
  UnitType* GetUnitType();
  // Sets the synchronised name to the asset's name, unless null; the cache in every case.
  void SetUnitType(UnitType* unitType);
  const std::string& unitTypeName() const { return _sync.unitTypeName; }

  bool InPool = false;  // parked in the unit pool

  static const std::vector<Unit*>& All();

 protected:
  struct SyncState {
    std::string unitTypeName;  // the registry key of the unit's type
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::unitTypeName>());
  // Kinds with values of their own call this first, then add their block.
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  SyncState _sync;
  engine::Ref<UnitType> _unitType;
};
