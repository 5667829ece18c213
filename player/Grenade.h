#pragma once
// A grenade once it has left the weapon: a hand grenade, a launcher's grenade or a rocket. The
// weapon creates it at its bullet spawn point and arms it with the thrower; from then on the
// object flies by itself on its rigid body (gravity on for grenades, off for rockets) and
// explodes when its fuse runs out or, when it says so, on its first contact. The blast hurts every
// body in its radius through that body's damage receiver, by the same side rules as a shot.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/physics/PhysicsEvents.h"
#include "units/Damageable.h"

class Grenade : public engine::Component, public engine::ICollisionListener {
 public:
  // One body the blast reached.
  struct BlastHit {
    Damageable* target = nullptr;
    float damage = 0.f;  // before the receiver's co-op scaling
    engine::Vector3 force{0.f};
  };

  float launchSpeed = 15.f;       // metres per second along the spawn point's forward axis, >= 0
  bool useGravity = true;         // false for rockets: a straight flight
  float fuseSeconds = 3.f;        // game seconds from the launch to the blast; 0 or less: no timed fuse
  bool explodeOnContact = false;  // explodes at the first thing it touches
  float blastRadius = 5.f;        // metres, > 0
  float damage = 100.f;           // at the centre, falling off linearly to nothing at the radius
  float damageArmorK = 1.f;       // armour factor passed with each blast hit
  float blastForce = 500.f;       // push at the centre, along the line from the centre to the body
  int blastLayerMask = ~0;        // layers whose colliders the blast reaches
  engine::Ref<engine::GameObject> explosionPrefab;  // effect left where it explodes (may be absent)

  // Raised once, at the blast, with every body it damaged.
  engine::Event<const std::vector<BlastHit>&> OnExploded;

  // Who threw it: the side decides whom the blast may hurt, the id is credited with the damage,
  // the factor multiplies the damage (the developer's times-ten switch). Then it flies.
  void Launch(Damageable::UnitSide throwerSide, std::string attackerID, float damageFactor = 1.f);
  // The blast, now (the fuse and the contact call it; a second call does nothing).
  void Explode();

  bool launched() const { return _launched; }
  bool exploded() const { return _exploded; }

  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  void OnDisable() override;

 private:
  engine::Routine Fuse();
  std::vector<BlastHit> Blast(const engine::Vector3& center);

  Damageable::UnitSide _throwerSide = Damageable::UnitSide::Peoples;
  std::string _attackerID;
  float _damageFactor = 1.f;
  bool _launched = false;
  bool _exploded = false;
};
