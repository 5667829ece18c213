/*
 * Hands the whole glide to one tween at start; point2's position is read once, so moving point2
 * later does not redirect it.
 */
#include "foundations/CamMove.h"

#include "platform/core/Debug.h"
#include "platform/tween/Tween.h"

void CamMove::Start() {
  engine::Transform* destination = point2.get();
  if (destination == nullptr) {
    engine::Debug::LogError(engine::Format("{0}: no point2 to move to; the camera stays", gameObject()->name()), this);
    return;
  }
  engine::Tweens::Move(gameObject(), destination->position(), time).SetEase(engine::EaseType::easeOutSine);
}
