#pragma once
// The death presentation of a skin-template enemy on a client: on the death message the body's
// colliders go off and either a corpse copy dressed with the body's skin parts ragdolls, or the
// body itself ragdolls, or (ragdolls off for performance) the body simply hides.
//
//   hp->OnDead.Add([d](const DamageImpact& i) { d->Die(i); });
//   hp->OnRespawn.Add([d] { d->Respawn(); });

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "units/DamageImpact.h"

namespace engine {
class GameObject;
}  // namespace engine

class RagdollZombie;
class SkinExporter;

class DeathAnimator : public engine::Component {
 public:
  DeathAnimator() = default;
  DeathAnimator(const DeathAnimator& other);

  engine::Ref<engine::GameObject> DeadPrefab;  // the blood effect made at death
  engine::Ref<SkinExporter> CorpsePrefab;      // the corpse that takes the body's skin parts
  engine::Ref<RagdollZombie> _ragdoll;         // the body's own ragdoll, taken when it wakes

  void Die(DamageImpact impact);
  void Respawn();

  void Awake() override;
};
