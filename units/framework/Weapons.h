#pragma once
// The seven kinds of a component unit's weapons, and the markers and muzzle flash their templates
// carry. What each use does is told at its class.

#include "platform/core/Event.h"
#include "units/framework/Weapon.h"

namespace UniUnit {

// An instant shot along the emitter's right axis.
class Gun : public Weapon {};
// A blow at the hit moment of the attack animation.
class Hand : public Weapon {};
// A blow with a held object at the hit moment; raises onHit when it hurt someone.
class Thing : public Weapon {};
// A blow at once, as the attack animation starts.
class Empty : public Weapon {};
// While in use, every body entering its trigger is hurt.
class Touch : public Weapon {};

// Sets off an explosion at the unit's feet at the hit moment; onComplete 1 s after the animation ends.
class ShockWave : public Weapon {
 public:
  engine::Event<> onComplete;
  // The explosion's radius is damageRadius times this: the ground hit sets the wave's number.
  void SetRadiusMultiplier(int value) { _radiusQ = value; }
  int radiusMultiplier() const { return _radiusQ; }

 protected:
  int _radiusQ = 1;
};

// Takes a projectile into the hands at the "get" moment and launches it at the target at the hit
// moment; onComplete 1 s after the launch.
class ThrowingObject : public Weapon {
 public:
  engine::Event<> onComplete;
};

}  // namespace UniUnit
