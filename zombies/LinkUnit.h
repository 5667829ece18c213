#pragma once
// The second older enemy kind: one networked object per unit, everything else installed on
// each peer by its type's installer once the server has chosen a skin. Never pooled: the pool
// spawns a fresh unit per request and destroys it when it is given back.
//
// Wire form after the base's block: initial state, the skin index as a packed unsigned 32-bit
// value (-1 as its two's-complement pattern); updates, the packed dirty mask, then the skin
// index when kSkinIndexBit is set.

#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"

class LinkUnitType;

class LinkUnit : public Unit {
 public:
  static constexpr std::uint32_t kSkinIndexBit = 0x2;

  LinkUnit() = default;
  LinkUnit(const LinkUnit& other);

  bool Initialized() const override { return true; }
  // Alive by its hit points; true while it has none yet.
  bool Alive() const override;
  // Server, herds: a passive unit and its AI start to act.
  void Awaken() override;
  // Linked units are never parked: both throw std::logic_error.
  void Activate(engine::Vector3 position, engine::Quaternion rotation, bool awakenedByDefault) override;
  void Deactivate() override;

  // The base's type when it is a linked-unit type, else null.
  LinkUnitType* UnitType();

  int SkinIndex() const { return _sync.skinIndex; }
  void SetSkinIndex(int index);

  bool Passive = false;  // waits until woken; set by the type at spawn on the server

  // The peer's installation has run (once per peer).
  bool installed() const { return _installed; }

 protected:
  struct SyncState {
    int skinIndex = -1;  // -1 until the server chose one
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::skinIndex>());
  void DescribeSyncVars(engine::SyncVars& vars) override {
    Unit::DescribeSyncVars(vars);
    vars.Add(_sync, kSyncTable);
  }
  void Awake() override;
  void Start() override;

 private:
  engine::Routine NetworkInstall();

  SyncState _sync;
  engine::Ref<AbstractHitPoints> _hitpoints;
  bool _installed = false;
};
