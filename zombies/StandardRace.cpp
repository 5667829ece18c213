/*
 * Equips a unit on the server with AI, full hit points and a disabled ragdoll if it has one, and
 * on a client with animation, sound and the death presentation. Both halves fetch the hit points
 * with GetOrAddComponent, so on a host they share one component: the server half fills it and the
 * client half listens to it.
 */
#include "zombies/StandardRace.h"

#include "foundations/Role.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "units/UnitHitpoints.h"
#include "units/ZombieMetaType.h"
#include "zombies/DeathAnimator.h"
#include "zombies/MoveToUnitState.h"
#include "zombies/RagdollZombie.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UnitV1.h"
#include "zombies/UniversalAI.h"

void StandardRace::InitServerUnit(UnitV1& unit, UnitTypeV1& type) {
  auto* ai = unit.GetOrAddComponent<UniversalAI>();
  // The unit must already stand at its spawn point, as this position is recorded as the AI's
  // start.
  ai->StartPosition = unit.transform()->position();
  unit.gameObject()->SetName(type.name());

  EnemyTypeValues values;
  values.Speed = type.Speed;
  values.DamageValue = type.DamageValue;
  values.DamageArmorK = type.DamageArmorK;
  values.MetaType = type.MetaType();
  // Must come before the headshot setting below, which reads the meta type back from the AI.
  ai->SetZombieType(values);

  auto* hp = unit.GetOrAddComponent<UnitHitpoints>();
  hp->DisableHeadshot = ZombieTypeHelper::IsInclude(ai->zombieMetaType(), ZombieTypeOptions::DisableHeadshot);
  // Maximum and current are set together so that the unit starts full; RefreshHP follows once the
  // four values are in place.
  hp->MaxHealth = hp->CurrentHealth = static_cast<float>(type.HitPoints.Health);
  hp->MaxArmor = hp->CurrentArmor = static_cast<float>(type.HitPoints.Armor);
  hp->RefreshHP();

  if (Role::IsServerOnly()) unit.GetOrAddComponent<MoveToUnitState>();

  if (auto* ragdoll = unit.GetComponent<RagdollZombie>()) {
    ragdoll->InitializeBones();
    ragdoll->RagdollDisable();
  }
}

void StandardRace::InitClientUnit(UnitV1& unit, UnitTypeV1& /*type*/) {
  unit.GetOrAddComponent<engine::Animator>()->SetRuntimeAnimatorController(AnimatorController.get());
  unit.GetOrAddComponent<engine::AudioSource>();

  auto* death = unit.GetOrAddComponent<DeathAnimator>();
  death->DeadPrefab = BloodPrefab;
  death->CorpsePrefab = CorpsePrefab;

  auto* hp = unit.GetOrAddComponent<UnitHitpoints>();
  // The listener holds a reference instead of the raw pointer, as it may outlive the death
  // animator.
  engine::Ref<DeathAnimator> presenter = death;
  hp->OnDead.Add([presenter](const DamageImpact& impact) {
    if (DeathAnimator* d = presenter.get()) d->Die(impact);
  });
  hp->OnRespawn.Add([presenter] {
    if (DeathAnimator* d = presenter.get()) d->Respawn();
  });
}
