/*
 * Passes a bool on to the animator parameter named by BoolName, reading the Ref again on each call
 * because the animator may be gone by then.
 */
#include "foundations/AnimatorBoolValueChanger.h"

#include "platform/core/Debug.h"

void AnimatorBoolValueChanger::SetState(bool state) {
  engine::Animator* animator = Animator.get();
  if (animator == nullptr) {
    engine::Debug::LogWarning(engine::Format("{0}: no animator to set \"{1}\" on",
                                             gameObject() != nullptr ? gameObject()->name() : "", BoolName),
                              this);
    return;
  }
  animator->SetBool(BoolName, state);
}
