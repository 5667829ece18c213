#pragma once
// Behaviours that controller documents put on animation states ("behaviours": ["ReloadTime"]).
// RegisterAnimationStateHooks() makes the names known; call it once before loading controllers.

#include <string>

#include "platform/anim/Animator.h"
#include "platform/anim/StateMachineBehaviour.h"

// Stretches its state to last exactly ReloadSeconds (a weapon's reload time) by setting the
// animator's speed on entry, and puts the speed back to 1 on exit.
class ReloadTime : public engine::StateMachineBehaviour {
 public:
  float ReloadSeconds = 10.f;

  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layerIndex) override;
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layerIndex) override;
};

// Adds ChangedValue to the int parameter ParameterName each time its state is left after playing
// to its end (normalised time 1 or more); a state cut short changes nothing.
class ChangeParameter : public engine::StateMachineBehaviour {
 public:
  std::string ParameterName = "NeedInsert";
  int ChangedValue = -1;

  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layerIndex) override;
};

// Registers "ReloadTime" and "ChangeParameter" with the animation layer.
void RegisterAnimationStateHooks();
