/*
 * Binds a unit's hit points to its damage receiver and then passes the unit to the race's set-up,
 * through ServerInit on the server and through OnStartClient on a client, with CommonSetUp run
 * first on both paths so that the race finds side, health and receiver in place.
 */
#include "zombies/UnitV1.h"

#include <stdexcept>

#include "platform/core/Debug.h"
#include "zombies/UnitTypeV1.h"

bool UnitV1::Alive() const { return _hitpoints && _hitpoints->HP.Health > 0; }

void UnitV1::Activate(engine::Vector3, engine::Quaternion, bool) {
  throw std::logic_error("UnitV1 units are never parked: Activate is not supported");
}

void UnitV1::Deactivate() { throw std::logic_error("UnitV1 units are never parked: Deactivate is not supported"); }

void UnitV1::CommonSetUp(UnitTypeV1& type) {
  _metaType = type.MetaType();
  // On a host both paths run on the same object, so the second one must find these components
  // again instead of adding them twice.
  _hitpoints = GetOrAddComponent<UnitHitpoints>();
  _damageable = GetOrAddComponent<Damageable>();
  _damageable->Side = type.UnitSide;
  _damageable->HitPoints = _hitpoints.get();
  _hitpoints->SetDamageable(_damageable.get());
}

void UnitV1::ServerInit(UnitTypeV1& type) {
  CommonSetUp(type);
  if (type.Race && UnitTypeV1::InitServerUnit) UnitTypeV1::InitServerUnit(*type.Race, *this, type);
}

void UnitV1::OnStartClient() {
  Unit::OnStartClient();
  auto* type = dynamic_cast<UnitTypeV1*>(GetUnitType());
  if (type == nullptr) {
    engine::Debug::LogError(
        engine::Format("Unit {0}: type \"{1}\" is no skin-template type; left unprepared", name(), unitTypeName()),
        this);
    return;
  }
  CommonSetUp(*type);
  if (type->Race && UnitTypeV1::InitClientUnit) UnitTypeV1::InitClientUnit(*type->Race, *this, *type);
  OnClientPrepared();
}
