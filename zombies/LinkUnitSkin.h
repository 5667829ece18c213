#pragma once
// The visible model of a linked unit (client only). On death it drops its colliders and turns
// into a corpse: with ragdolls off it only hides; without a corpse template it stays as it is;
// otherwise a copy of the corpse template takes the push of the killing hit, may lose one
// limb (torn off and tossed up, linked back 3.5 s later), and after 3.5 s its pieces freeze
// and sink 2 units into the ground, faster and faster. The pieces go with the unit.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "units/DamageImpact.h"

namespace engine {
class Material;
class Rigidbody;
class Transform;
}  // namespace engine

class LinkUnitSkin : public engine::Component {
 public:
  static constexpr float kCorpsePause = 3.5f;
  static constexpr float kSinkDepth = 2.f;

  LinkUnitSkin() = default;
  LinkUnitSkin(const LinkUnitSkin& other);

  void Die(const DamageImpact& impact);

  // The ragdoll model the skin's parts move onto.
  engine::Ref<engine::GameObject> CorpsePrefab;
  std::shared_ptr<engine::Material> Material;

  // Editor: a changed value with a material set gives every renderer under the skin that material.
  void OnValidate();

  // The corpse made by the last death, for tools and tests.
  engine::GameObject* corpse() const { return _corpse.get(); }

 private:
  engine::Ref<engine::GameObject> _corpse;
};

// Runs the corpse's timed routines; it lives on the corpse.
class LinkUnitCorpse : public engine::Component {
 public:
  void StartSinking();
  void LinkLimbLater(engine::Transform* limb);

  // How far the pieces have sunk.
  float sunk() const { return _sunk; }

 private:
  engine::Routine Sink();
  engine::Routine LinkLimb(engine::Ref<engine::Transform> limb);

  float _sunk = 0.f;
};
