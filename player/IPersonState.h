#pragma once
// What others must see of one person (the local player, a player avatar, an allied soldier),
// read-only. A person observer polls it and turns its changes into view calls.

#include <optional>
#include <string>

#include "platform/core/Math.h"

class AbstractHitPoints;
class IPersonObserver;

class IPersonState {
 public:
  virtual ~IPersonState() = default;

  virtual int WeaponID() const = 0;     // 0: no weapon in hand
  virtual int AtackIndex() const = 0;   // raised by one per shot or melee swing
  virtual int ReloadIndex() const = 0;  // raised by one per reload
  virtual bool SpinUp() const = 0;      // the barrel spins
  virtual bool Shooting() const = 0;    // automatic fire is on
  virtual bool Crouching() const = 0;
  virtual engine::Vector3 Position() const = 0;    // world
  virtual engine::Vector3 Target() const = 0;      // the aimed-at point, world
  virtual engine::Vector3 LastTarget() const = 0;  // the point of the last attack, world
  virtual int Armor() const = 0;
  virtual int Health() const = 0;  // 0 or less: dead
  // None and the empty name are different values.
  virtual std::optional<std::string> DisplayName() const = 0;
  // The observer of this person, made on the first request; null where a state has none.
  virtual IPersonObserver* GetPersonObserver() = 0;
  // Null where a state has no hit points of its own.
  virtual AbstractHitPoints* GetHitpoints() = 0;
};
