#include "foundations/AnimationStateHooks.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

void ReloadTime::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state, int /*layerIndex*/) {
  float speed = state.length / ReloadSeconds;
  // A reload time of 0 or less, or a state without length, has no speed: 0 would freeze the
  // animator in this state for good and a division by 0 gives no number.
  if (!std::isfinite(speed) || speed <= 0.f) {
    engine::Debug::LogError(engine::Format("ReloadTime on {0}: a state of {1} s can't last {2} s; the speed stays {3}",
                                           animator.gameObject() != nullptr ? animator.gameObject()->name() : "",
                                           state.length, ReloadSeconds, animator.speed()),
                            &animator);
    return;
  }
  animator.SetSpeed(speed);
}

void ReloadTime::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& /*state*/,
                             int /*layerIndex*/) {
  animator.SetSpeed(1.f);
}

void ChangeParameter::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                                  int /*layerIndex*/) {
  if (state.normalizedTime < 1.f) return;
  animator.SetInteger(ParameterName, engine::math::SaturatingAdd(animator.GetInteger(ParameterName), ChangedValue));
}

void RegisterAnimationStateHooks() {
  engine::StateMachineBehaviour::Register<ReloadTime>("ReloadTime");
  engine::StateMachineBehaviour::Register<ChangeParameter>("ChangeParameter");
}
