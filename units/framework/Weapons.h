#pragma once
// The seven kinds of a component unit's weapons, and the markers and muzzle flash their templates
// carry. What each use does is told at its class. The moments a use waits for (hit, get, end) are
// the animation controller's events: a handler added by a use stays until its moment comes.

#include <string>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/physics/PhysicsEvents.h"
#include "units/framework/Weapon.h"

namespace engine {
class Collider;
}

namespace UniUnit {

class Bullet;
class Explosion;

// Marks the point and axes a weapon acts from.
class BulletEmitter : public engine::Component {};

// Where a gun's muzzle flash is attached.
class MuzzlePlacement : public engine::Component {
 public:
  std::string placement;
};

// A gun's muzzle flash: its particles restart on every shot.
class MuzzleFX : public engine::Component {
 public:
  engine::Ref<engine::GameObject> particleChild;

  virtual void Show();
  void OnEnable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  // Off, a frame, on again.
  virtual engine::Routine IEShow();
};

// An instant shot along the emitter's right axis, maxDistance + 5 m long; it hurts the first body
// it strikes, the unit's own side too, but never the unit itself.
class Gun : public Weapon {
 public:
  engine::Ref<engine::GameObject> muzzleFXTemplate;

  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
  virtual void ShowMuzzle();
  virtual void SetMuzzlePlace();
  MuzzleFX* muzzleFX() const { return _muzzleFX.get(); }
  bool isMuzzlePlaced() const { return _isMuzzlePlaced; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  engine::Ref<MuzzleFX> _muzzleFX;
  bool _isMuzzlePlaced = false;
};

// A blow at the hit moment of the attack animation; onUse comes with the blow.
class Hand : public Weapon {
 public:
  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
};

// A blow with a held object at the hit moment; onUse at once, onHit when the blow hurt someone.
class Thing : public Weapon {
 public:
  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
};

// A blow at once, as the attack animation starts, between two onUse.
class Empty : public Weapon {
 public:
  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
};

// While in use, every body of another side entering its trigger is hurt, every time it enters.
class Touch : public Weapon, public engine::ITriggerListener {
 public:
  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
  void UnUse() override;
  void OnTriggerEnter(engine::Collider& other) override;
  bool active() const { return _active; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  bool _active = false;
  engine::Ref<engine::Collider> _col;
};

// Sets off an explosion at the unit's feet at the hit moment; onComplete 1 s after the animation
// ends. It raises no other weapon event.
class ShockWave : public Weapon {
 public:
  engine::Event<> onComplete;

  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
  // The explosion's radius is damageRadius times this: the ground hit sets the wave's number.
  void SetRadiusMultiplier(int value) { _radiusQ = value; }
  int radiusMultiplier() const { return _radiusQ; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  void OnAnimationHit();

  engine::Ref<engine::GameObject> _explosionObj;
  engine::Ref<Explosion> _explosion;
  int _radiusQ = 1;
  bool _bothHandsHit = false;
};

// Takes a projectile into the hands at the "get" moment and launches it at the target at the hit
// moment; onComplete 1 s after the launch.
class ThrowingObject : public Weapon {
 public:
  engine::Event<> onComplete;

  void Init(Unit* unit, const nlohmann::json* config) override;
  void Use() override;
  // The last projectile taken, while it exists.
  engine::GameObject* bulletObj() const { return _bulletObj.get(); }

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  void OnAnimationGet();
  // Whether it launched a projectile (the release handler then unhooks). One already in flight
  // is not thrown again.
  bool OnAnimationRelease();

  engine::Ref<engine::GameObject> _bulletObj;
  engine::Ref<Bullet> _bullet;
  bool _bothHandsHold = false;
  bool _holding = false;  // _bulletObj is in the hands, not yet launched
};

}  // namespace UniUnit
