#pragma once
// The networked unit of the skin-template enemies. It adds no synchronised values of its own:
// its pose, health and messages travel in its UnitState. Always awake and never parked.

#include "platform/core/GameObject.h"
#include "units/Damageable.h"
#include "units/Unit.h"
#include "units/UnitHitpoints.h"
#include "units/ZombieMetaType.h"

class UnitTypeV1;

class UnitV1 : public Unit {
 public:
  bool Initialized() const override { return true; }
  bool Alive() const override;
  void Awaken() override {}
  // Units of this kind are never parked: both throw.
  void Activate(engine::Vector3 position, engine::Quaternion rotation, bool awakenedByDefault) override;
  void Deactivate() override;

  ZombieMetaType MetaType() const { return _metaType; }
  UnitHitpoints* hitpoints() const { return _hitpoints.get(); }
  Damageable* damageable() const { return _damageable.get(); }

  // Server: prepares a new unit of that type, then lets the type's race equip it.
  void ServerInit(UnitTypeV1& type);

  template <class T>
  T* GetOrAddComponent() {
    if (T* found = GetComponent<T>()) return found;
    return gameObject()->AddComponent<T>();
  }

 protected:
  // Every client (a host too): prepares its copy from the synchronised type name.
  void OnStartClient() override;
  // The client side is ready (the type resolved and the race ran); skin units dress here.
  virtual void OnClientPrepared() {}

 private:
  void CommonSetUp(UnitTypeV1& type);

  ZombieMetaType _metaType{};
  engine::Ref<UnitHitpoints> _hitpoints;
  engine::Ref<Damageable> _damageable;
};
