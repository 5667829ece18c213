/*
 * Moves both doors by tweening the local X of their transforms. Public calls lead to SlideBoth,
 * which gives each door its own target and tween handle; the one-sided calls test leftSide first
 * and do nothing on a set of the other side. The start routine takes the same path, so its closing
 * slide also replaces whatever slide was asked for during the wait.
 */
#include "match/DoorsController.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Easing.h"

void DoorsController::Open() { SlideBoth(true); }
void DoorsController::OpenAll() { SlideBoth(true); }
void DoorsController::Close() { SlideBoth(false); }
void DoorsController::CloseAll() { SlideBoth(false); }

void DoorsController::OpenLeftSide() {
  if (leftSide) SlideBoth(true);
}
void DoorsController::CloseLeftSide() {
  if (leftSide) SlideBoth(false);
}
void DoorsController::OpenRightSide() {
  if (!leftSide) SlideBoth(true);
}
void DoorsController::CloseRightSide() {
  if (!leftSide) SlideBoth(false);
}

void DoorsController::SlideBoth(bool open) {
  Slide(leftDoor, _leftTween, open ? leftDoor.openedX : leftDoor.closedX);
  Slide(rightDoor, _rightTween, open ? rightDoor.openedX : rightDoor.closedX);
}

void DoorsController::Slide(Door& door, engine::Tween& running, float toX) {
  engine::Transform* target = door.doorTransform.get();
  if (target == nullptr) return;  // said once at the start
  // Two live tweens would both write this door's X, so the old one ends before the new one begins.
  running.Cancel();
  engine::Ref<engine::Transform> ref(target);
  running = engine::Tweens::Value(
                target->gameObject(), [ref] { return ref->localPosition().x; },
                [ref](float x) {
                  engine::Vector3 p = ref->localPosition();
                  // Y and Z stay as found; only X belongs to the slide.
                  p.x = x;
                  ref->SetLocalPosition(p);
                },
                toX, kSlideSeconds)
                .SetEase(engine::EaseType::easeInOutSine);
}

void DoorsController::Start() {
  if (!leftDoor.doorTransform) engine::Debug::LogError("DoorsController without its left door", this);
  if (!rightDoor.doorTransform) engine::Debug::LogError("DoorsController without its right door", this);
  StartRoutine(OpenAtStart());
}

engine::Routine DoorsController::OpenAtStart() {
  for (Door* door : {&leftDoor, &rightDoor}) {
    // Snaps without a tween and zeroes local Y and Z, which later slides then keep.
    if (engine::Transform* target = door->doorTransform.get())
      target->SetLocalPosition(engine::Vector3(door->closedX, 0.f, 0.f));
  }
  SlideBoth(true);
  co_await engine::WaitForSeconds{kStartOpenSeconds};
  SlideBoth(false);
}
