/*
 * Show and Hide share one helper, which switches the target's object on or off and, when no target
 * is set, logs a warning naming the view and changes nothing.
 */
#include "ui/AbstractViewController.h"

#include "platform/core/Debug.h"

namespace {

void SetTargetActive(engine::Component& view, engine::Transform* target, bool active) {
  if (target == nullptr) {
    engine::Debug::LogWarning(engine::Format("{0} has no target to show or hide", view.gameObject()->name()), &view);
    return;
  }
  target->gameObject()->SetActive(active);
}

}  // namespace

void AbstractViewController::Show() { SetTargetActive(*this, target.get(), true); }

void AbstractViewController::Hide() { SetTargetActive(*this, target.get(), false); }
