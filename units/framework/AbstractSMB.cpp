/*
 * Keeps a lock flag in step with an animator state: entering sets it and remembers layer and state
 * hash, leaving flips it, and Holds compares the remembered state with the one now playing.
 */
#include "units/framework/AbstractSMB.h"

#include "platform/anim/Animator.h"

namespace UniUnit {

AbstractSMB::~AbstractSMB() = default;

bool AbstractSMB::Holds(const engine::Animator& animator) const {
  // Outside the state there is no remembered state that could have gone stale.
  if (!_inside) return true;
  engine::AnimatorStateInfo now = animator.GetCurrentAnimatorStateInfo(_layer);
  return now.valid && now.fullPathHash == _stateHash;
}

void AbstractSMB::OnStateEnter(engine::Animator& /*animator*/, const engine::AnimatorStateInfo& state, int layerIndex) {
  // Until the first entry the flag is false, whatever activeIfInsideState says.
  _active = activeIfInsideState;
  _inside = true;
  _layer = layerIndex;
  _stateHash = state.fullPathHash;
}

void AbstractSMB::OnStateExit(engine::Animator& /*animator*/, const engine::AnimatorStateInfo& /*state*/,
                              int /*layerIndex*/) {
  _active = !activeIfInsideState;
  _inside = false;
}

void AbstractSMB::RegisterAll() {
  engine::StateMachineBehaviour::Register<JumpSMB>("JumpSMB");
  engine::StateMachineBehaviour::Register<MeleeAttackSMB>("MeleeAttackSMB");
  engine::StateMachineBehaviour::Register<SpecialAttackSMB>("SpecialAttackSMB");
  engine::StateMachineBehaviour::Register<ThrowAttackSMB>("ThrowAttackSMB");
}

}  // namespace UniUnit
