#pragma once
// Behaviours placed on animator states that must not be cut short by movement: while one of
// them is active, the unit's animation controller answers canMove with false. Registered under
// their class names, so controller documents can name them.

#include "platform/anim/StateMachineBehaviour.h"

namespace engine {
class Animator;
}

namespace UniUnit {

class AbstractSMB : public engine::StateMachineBehaviour {
 public:
  ~AbstractSMB() override;

  // With true, active exactly while the state plays; with false, the other way round.
  bool activeIfInsideState = true;
  bool active() const { return _active; }
  // Whether `active` still describes `animator`: an animator that is enabled again starts in its
  // default states without telling the state it left, which would keep a lock for ever.
  bool Holds(const engine::Animator& animator) const;

  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layerIndex) override;
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layerIndex) override;

  // Makes the four behaviours known to controller documents; done once when the library loads,
  // safe to repeat.
  static void RegisterAll();

 private:
  bool _active = false;
  bool _inside = false;
  int _layer = 0;
  int _stateHash = 0;
};

class JumpSMB : public AbstractSMB {};
class MeleeAttackSMB : public AbstractSMB {};
class SpecialAttackSMB : public AbstractSMB {};
class ThrowAttackSMB : public AbstractSMB {};

}  // namespace UniUnit
