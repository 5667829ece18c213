/*
 * Connects a unit to its animator and navigation agent at creation, passes later state numbers on
 * to the animator, and reads its synchronised ids from the network.
 */
#include "units/universal/Unit.h"

#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavMeshAgent.h"
#include "units/framework/UnitParams.h"

namespace UniversalUnit {

// onLoaded is left out as well, so listeners on the source are not told about the clone.
Unit::Unit(const Unit& other)
    : engine::NetworkBehaviour(other), unitParams(other.unitParams), agent(other.agent), _sync(other._sync) {}

void Unit::Awake() {
  _animator = GetComponent<engine::Animator>();
  SetupAgent();
}

void Unit::SetupAgent() {
  UniUnit::UnitParams* params = unitParams.get();
  engine::NavMeshAgent* navAgent = agent.get();
  if (params == nullptr || navAgent == nullptr) return;
  navAgent->SetAreaMask(params->navigationParams.GetAreaMask());
  navAgent->SetRadius(params->navigationParams.GetAgentRadius());
  navAgent->SetStoppingDistance(params->navigationParams.GetAgentStoppingDistance());
}

void Unit::SetState(int stateId) {
  // Without an animator, or before Awake has found it, the state is dropped and not kept for
  // later.
  if (engine::Animator* animator = _animator.get()) animator->SetInteger("State", stateId);
}

void Unit::SendUnitLoaded() {
  if (!onLoaded.Empty()) onLoaded.Invoke();
}

void Unit::OnDeserialize(engine::NetworkReader& reader, bool initialState) { ReadSyncVars(reader, initialState, true); }

// The copy constructor takes over the source's agent reference; the map turns it to the matching
// agent of the clone.
void Unit::RemapReferences(const engine::ObjectRemap& map) { map.Remap(agent); }

}  // namespace UniversalUnit
