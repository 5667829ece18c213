/*
 * Keeps the body's own ragdoll off while it lives and picks one way to show its death. Die tests
 * the performance switch first, then the corpse prefab, and falls back on the ragdoll that Awake
 * cached.
 */
#include "zombies/DeathAnimator.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "seams/Performance.h"
#include "zombies/RagdollZombie.h"
#include "zombies/SkinExporter.h"

// _ragdoll is left out, so a clone cannot drive the source's bones; its own Awake fills it.
DeathAnimator::DeathAnimator(const DeathAnimator& other)
    : engine::Component(other), DeadPrefab(other.DeadPrefab), CorpsePrefab(other.CorpsePrefab) {}

void DeathAnimator::Awake() {
  _ragdoll = GetComponent<RagdollZombie>();
  if (RagdollZombie* ragdoll = _ragdoll.get()) {
    ragdoll->InitializeBones();
    ragdoll->RagdollDisable();
  }
}

void DeathAnimator::Die(DamageImpact impact) {
  // Done before any ragdoll starts, so this sweep cannot undo what RagdollEnable sets up.
  for (engine::Collider* collider : GetComponentsInChildren<engine::Collider>()) collider->SetEnabled(false);

  if (!Performance::RagdollZombie) {
    for (engine::Renderer* renderer : GetComponentsInChildren<engine::Renderer>()) renderer->SetEnabled(false);
    return;
  }

  if (const SkinExporter* corpseTemplate = CorpsePrefab.get()) {
    SkinExporter* corpse = engine::Instantiate(corpseTemplate, transform());
    corpse->LoadCorpseFromParent();
    if (const engine::GameObject* blood = DeadPrefab.get()) engine::Instantiate(blood, transform());
    if (auto* ragdoll = corpse->GetComponent<RagdollZombie>()) {
      // Awake prepared only the body's ragdoll, so the corpse's bones are initialised here, after
      // it has its skin parts and before the force is applied.
      ragdoll->InitializeBones();
      ragdoll->RagdollEnable();
      ragdoll->RagdollForce(impact.DamageForce);
    }
    return;
  }

  if (RagdollZombie* ragdoll = _ragdoll.get()) {
    ragdoll->RagdollEnable();
    ragdoll->RagdollForce(impact.DamageForce);
  }
}

void DeathAnimator::Respawn() {
  if (RagdollZombie* ragdoll = _ragdoll.get()) ragdoll->RagdollDisable();
}
