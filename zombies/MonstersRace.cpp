/*
 * Sets a unit up by running the standard setup first and, on clients, adding the parts that
 * animate it and attack the local player.
 */
#include "zombies/MonstersRace.h"

#include "zombies/LocalPlayerAtacker.h"
#include "zombies/UnitState.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UnitV1.h"
#include "zombies/ZombieAnimator.h"

void MonstersRace::InitServerUnit(UnitV1& unit, UnitTypeV1& type) { StandardRace::InitServerUnit(unit, type); }

void MonstersRace::InitClientUnit(UnitV1& unit, UnitTypeV1& type) {
  StandardRace::InitClientUnit(unit, type);

  engine::Ref<ZombieAnimator> animator = unit.GetOrAddComponent<ZombieAnimator>();
  if (auto* state = unit.GetComponent<UnitState>()) {
    // The handler keeps a Ref, so a message arriving after the animator is destroyed is ignored.
    state->OnAtack.Add([animator] {
      if (ZombieAnimator* a = animator.get()) a->Attack();
    });
    state->OnScream.Add([animator] {
      if (ZombieAnimator* a = animator.get()) a->Scream();
    });
  }
  unit.GetOrAddComponent<LocalPlayerAtacker>();
}
