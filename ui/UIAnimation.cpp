/*
 * Plays single-value animations on UI and scene objects. Animate first goes through the base,
 * which records the play and the runner; the value members then schedule one delayed tween per
 * loop, while activation and shake run as coroutines that can be stopped by their handle.
 * ApplyStartValue writes the same start value without playing, and OnEnable uses it only until the
 * first play. The two coroutine members replace the base Reset with their own, since they have a
 * routine to stop and a target to restore.
 */
#include "ui/UIAnimation.h"

#include <algorithm>

#include "foundations/AppUtilities.h"
#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/tween/Tween.h"

namespace {

// Every member tweens on real time, so that windows animate while the game is paused.
constexpr bool kUnscaled = true;

engine::Vector3 WithX(engine::Vector3 v, float x) {
  v.x = x;
  return v;
}
engine::Vector3 WithZ(engine::Vector3 v, float z) {
  v.z = z;
  return v;
}

void SetEulerY(engine::Transform* t, float angle) {
  if (t == nullptr) return;
  // The angles are read and written back with one replaced, so the other two axes keep their
  // values.
  engine::Vector3 e = t->localEulerAngles();
  t->SetLocalEulerAngles({e.x, angle, e.z});
}
void SetEulerZ(engine::Transform* t, float angle) {
  if (t == nullptr) return;
  engine::Vector3 e = t->localEulerAngles();
  t->SetLocalEulerAngles({e.x, e.y, angle});
}

engine::Transform* TransformOf(const engine::Ref<engine::RectTransform>& rect) {
  return rect ? rect->transform() : nullptr;
}

// The runner a routine waits on: the one given, or the component itself when none was.
engine::Component* RunnerOr(engine::Component* mb, engine::Component* self) {
  if (mb != nullptr) return mb;
  engine::Debug::LogWarning(
      engine::Format("{0} was animated without a runner; it runs on itself", self->gameObject()->name()), self);
  return self;
}

// With a delay of 0.5 and an animationTime of 2, toState is applied at 0.5 s and the end event
// comes at 2.5 s. The component may be destroyed during either wait, so self is checked after
// each. The target is the one passed at the start, while the states are read when they are
// applied. The waits run on game time, unlike the tweens.
engine::Routine Activate(engine::Ref<AnimationObjectActivate> self, engine::Ref<engine::GameObject> obj) {
  co_await engine::WaitForSeconds{self->delay};
  if (!self) co_return;
  if (obj) obj->SetActive(self->toState);
  self->onAnimationStarted.Invoke();
  co_await engine::WaitForSeconds{self->animationTime};
  if (!self) co_return;
  if (self->disableAfter && obj) obj->SetActive(false);
  self->onAnimationEnded.Invoke();
}

float RandomAngle(float amplitude) { return engine::Random::Range(-amplitude, amplitude); }

// The length rounds up to whole steps: an animationTime of 0.1 gives turns at 0, 0.03, 0.06 and
// 0.09 s and ends at 0.12 s. Each step takes 0.003 off the amplitude, so 1 becomes 0.988 over
// those four, and the floor of 0 keeps the random range from turning inside out. The end event is
// raised before the rotation is straightened.
engine::Routine Shake(engine::Ref<AnimationShake> self) {
  self->onAnimationStarted.Invoke();
  float elapsed = 0.f;
  while (elapsed < self->animationTime) {
    if (engine::GameObject* obj = self->obj.get()) {
      float a = self->amplitude;
      obj->transform()->SetLocalEulerAngles({RandomAngle(a), RandomAngle(a), RandomAngle(a)});
    }
    co_await engine::WaitForSeconds{AnimationShake::kStep};
    if (!self) co_return;
    self->amplitude = std::max(0.f, self->amplitude - AnimationShake::kStep / 10.f);
    elapsed += AnimationShake::kStep;
  }
  self->onAnimationEnded.Invoke();
  if (engine::GameObject* obj = self->obj.get()) obj->transform()->SetLocalRotation(engine::math::Identity());
}

}  // namespace

// ---- base

void UIAnimation::Animate(engine::Component* mb) {
  _animationPlayed = true;
  _mb = mb;
}

void UIAnimation::Reset() {
  // With the mark cleared, the next enabling applies the start value again; nothing is written to
  // the target here.
  _animationPlayed = false;
  engine::Tweens::Cancel(gameObject());
}

void UIAnimation::OnEnable() {
  // The played mark keeps a window that is hidden and shown again from jumping back to its start
  // value.
  if (forceStartValue && !_animationPlayed) ApplyStartValue();
}

std::function<void()> UIAnimation::RaiseEnded() {
  return [self = engine::Ref<UIAnimation>(this)] {
    if (self) self->onAnimationEnded.Invoke();
  };
}

// ---- moves

void AnimationMove::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  // The first step of 1 makes even the first run wait: a delay of 0.5 with three loops starts at
  // 0.5, 1 and 1.5 s. The delays count from this call, not from the end of the previous run, so
  // runs overlap when animationTime is longer than delay.
  ScheduleRuns(1, [&](float runDelay) {
    AppUtilities::AnimateLocalPosition(obj.get(), fromPos, toPos, animationTime, runDelay, easingType, kUnscaled);
  });
}

void AnimationMove::ApplyStartValue() {
  if (obj) obj->transform()->SetLocalPosition(fromPos);
}

void AnimationMoveX::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  // Read once before scheduling, because a scheduled run writes its start value at once; all runs
  // thus share the same y and z. The zero vector only stands in when there is no target.
  engine::Vector3 at = obj ? obj->transform()->localPosition() : engine::Vector3(0.f);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateLocalPosition(obj.get(), WithX(at, from), WithX(at, to), animationTime, runDelay, easingType,
                                       kUnscaled);
  });
}

void AnimationMoveX::ApplyStartValue() {
  if (obj) obj->transform()->SetLocalPosition(WithX(obj->transform()->localPosition(), from));
}

void AnimationMoveZ::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  engine::Vector3 at = obj ? obj->transform()->localPosition() : engine::Vector3(0.f);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateLocalPosition(obj.get(), WithZ(at, from), WithZ(at, to), animationTime, runDelay, easingType,
                                       kUnscaled);
  });
}

void AnimationMoveZ::ApplyStartValue() {
  if (obj) obj->transform()->SetLocalPosition(WithZ(obj->transform()->localPosition(), from));
}

// ---- rotations

void AnimationRotateY::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  // Raised at the call, once for all loops, and not when the first delayed run begins.
  onAnimationStarted.Invoke();
  ScheduleRuns(1, [&](float runDelay) {
    AppUtilities::AnimateLocalRotationY(targetTransform.get(), from, to, animationTime, runDelay, easingType,
                                        kUnscaled);
  });
}

void AnimationRotateY::ApplyStartValue() { SetEulerY(targetTransform.get(), from); }

void AnimationRotateZ::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  ScheduleRuns(1, [&](float runDelay) {
    AppUtilities::AnimateLocalRotationZ(targetTransform.get(), from, to, animationTime, runDelay, easingType,
                                        kUnscaled);
  });
}

void AnimationRotateZ::ApplyStartValue() { SetEulerZ(targetTransform.get(), from); }

void UIAnimationRotateY::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateLocalRotationY(TransformOf(rectTransform), from, to, animationTime, runDelay, easingType,
                                        kUnscaled);
  });
}

void UIAnimationRotateY::ApplyStartValue() { SetEulerY(TransformOf(rectTransform), from); }

void UIAnimationRotateZ::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateLocalRotationZ(TransformOf(rectTransform), from, to, animationTime, runDelay, easingType,
                                        kUnscaled);
  });
}

void UIAnimationRotateZ::ApplyStartValue() { SetEulerZ(TransformOf(rectTransform), from); }

// ---- opacity

void UIAnimationAlpha::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  onAnimationStarted.Invoke();
  // A first step of 0 starts the first run without delay. Two loops with both targets set raise
  // the end event four times, against a single start event; with neither target set it is not
  // raised at all.
  ScheduleRuns(0, [&](float runDelay) {
    if (maskableGraphic) {
      AppUtilities::AnimateAlpha(maskableGraphic.get(), from, to, animationTime, runDelay, easingType, kUnscaled,
                                 RaiseEnded());
    }
    if (cg)
      AppUtilities::AnimateAlpha(cg.get(), from, to, animationTime, runDelay, easingType, kUnscaled, RaiseEnded());
  });
}

void UIAnimationAlpha::ApplyStartValue() {
  if (maskableGraphic) {
    // Only the alpha is replaced, so the tint set on the graphic survives.
    engine::Color c = maskableGraphic->color();
    c.a = from;
    maskableGraphic->SetColor(c);
  }
  if (cg) cg->SetAlpha(from);
}

// ---- sizes and anchored positions

void UIAnimationExpandX::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateRectSizeX(maskRect.get(), from, to, animationTime, runDelay, easingType, kUnscaled);
  });
}

void UIAnimationExpandX::ApplyStartValue() {
  if (maskRect) maskRect->SetSizeDelta({from, maskRect->sizeDelta().y});
}

void UIAnimationExpandY::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateRectSizeY(maskRect.get(), from, to, animationTime, runDelay, easingType, kUnscaled);
  });
}

void UIAnimationExpandY::ApplyStartValue() {
  if (maskRect) maskRect->SetSizeDelta({maskRect->sizeDelta().x, from});
}

void UIAnimationMoveX::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  onAnimationStarted.Invoke();
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateAnchoredPositionX(rectTransform.get(), from, to, animationTime, runDelay, easingType,
                                           kUnscaled);
  });
}

void UIAnimationMoveX::ApplyStartValue() {
  if (rectTransform) rectTransform->SetAnchoredPosition({from, rectTransform->anchoredPosition().y});
}

void UIAnimationMoveY::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  ScheduleRuns(0, [&](float runDelay) {
    AppUtilities::AnimateAnchoredPositionY(rectTransform.get(), from, to, animationTime, runDelay, easingType,
                                           kUnscaled);
  });
}

void UIAnimationMoveY::ApplyStartValue() {
  if (rectTransform) rectTransform->SetAnchoredPosition({rectTransform->anchoredPosition().x, from});
}

// ---- scale

void UIAnimationScale::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  onAnimationStarted.Invoke();
  ScheduleRuns(0, [&](float runDelay) {
    // The tween belongs to this component's own object, so the base Reset cancels it. Three loops
    // raise three end events.
    AppUtilities::AnimateScale(gameObject(), from, to, animationTime, runDelay, easingType, kUnscaled, RaiseEnded());
  });
}

void UIAnimationScale::ApplyStartValue() { transform()->SetLocalScale(engine::Vector3(from)); }

// ---- activation

void AnimationObjectActivate::Animate(engine::Component* mb) {
  // One activation at a time: a new one replaces the one still waiting.
  StopWait();
  // This replaces _mb, so the old wait must be stopped before it: a routine is stopped on the
  // runner that started it. RunnerOr makes sure that _mb is set for the next line.
  UIAnimation::Animate(RunnerOr(mb, this));
  _cor = _mb->StartRoutine(Activate(engine::Ref<AnimationObjectActivate>(this), obj));
}

void AnimationObjectActivate::Reset() {
  // The target returns to fromState whether or not the activation has happened yet, and a wait cut
  // short raises no end event.
  _animationPlayed = false;
  if (obj) obj->SetActive(fromState);
  StopWait();
}

void AnimationObjectActivate::StopWait() {
  // If the runner has been destroyed, there is nothing to stop it on and only the handle is
  // dropped.
  if (engine::Component* runner = _mb.get(); runner != nullptr && _cor) runner->StopRoutine(_cor);
  _cor = {};
}

void AnimationObjectActivate::ApplyStartValue() {
  if (obj) obj->SetActive(fromState);
}

// ---- shake

void AnimationShake::Animate(engine::Component* mb) {
  UIAnimation::Animate(mb);
  // Two shakes at once would both turn the target and fade the shared amplitude twice as fast. The
  // routine runs on this component, not on mb.
  if (_cor) StopRoutine(_cor);
  _cor = StartRoutine(Shake(engine::Ref<AnimationShake>(this)));
}

void AnimationShake::Reset() {
  _animationPlayed = false;
  // Stopped before the rotation is straightened, so no later step tilts the target again. The
  // amplitude keeps its faded value.
  if (_cor) StopRoutine(_cor);
  _cor = {};
  if (obj) obj->transform()->SetLocalRotation(engine::math::Identity());
}
