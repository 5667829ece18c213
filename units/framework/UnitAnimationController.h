#pragma once
// The one place where a component unit touches its animator.

#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;

class UnitAnimationController : public engine::Component {
 public:
  engine::Event<> onAnimatorLoaded;  // set-up finished
  engine::Ref<engine::Animator> mainAnimator;
  float _moveType = 0.f;  // fed to "MoveType"

  void SetupAnimator(Unit* /*unit*/) { onAnimatorLoaded.Invoke(); }
  bool mayFall() const { return _mayFall; }
  void SetJumpType(int /*jumpType*/) {}

 protected:
  bool _mayFall = false;
};

}  // namespace UniUnit
