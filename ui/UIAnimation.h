#pragma once
// One-shot animations of a single value that window and HUD templates carry: a base with the
// shared settings and one member per animated value.
//
// Animate(mb) schedules `loopCount` runs at once, run k after (k - 1) × `delay` (or k × `delay`
// for the members that say so), each through an AppUtilities tween shortcut on real time; the
// shortcut writes the start value as soon as the run is scheduled. `mb` is the component whose
// routines wait for the members that wait (the activation); the tweens belong to the animated
// objects. Reset() clears the played mark and cancels the tweens on the member's own object.
// While a member has not played, enabling it with `forceStartValue` puts its target to the start
// value.

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/tween/Easing.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

class UIAnimation : public engine::Component {
 public:
  engine::Event<> onAnimationStarted;
  engine::Event<> onAnimationEnded;
  float from = 0.f;
  float to = 0.f;
  float animationTime = 0.f;
  int loopCount = 1;
  float delay = 0.f;
  bool forceStartValue = false;
  engine::EaseType easingType = engine::EaseType::linear;

  // The base marks the animation as played and keeps the runner.
  virtual void Animate(engine::Component* mb);
  virtual void Reset();

  bool animationPlayed() const { return _animationPlayed; }
  engine::Component* runner() const { return _mb.get(); }

  void OnEnable() override;

 protected:
  virtual void ApplyStartValue() {}
  // Calls `run` with the delay of each run k = 1 … loopCount: (k - 1 + firstStep) × delay.
  template <class Run>
  void ScheduleRuns(int firstStep, Run run) const {
    for (int k = 1; k <= loopCount; ++k) run(static_cast<float>(k - 1 + firstStep) * delay);
  }
  // The end event as a completion action of one tween; it never outlives this component, since
  // the tween ends with its target's object and the action checks the component first.
  std::function<void()> RaiseEnded();

  bool _animationPlayed = false;
  engine::Ref<engine::Component> _mb;
};

// The local position of `obj` from `fromPos` to `toPos` (`from` and `to` are not used); the first
// run waits one `delay`.
class AnimationMove : public UIAnimation {
 public:
  engine::Vector3 fromPos{0.f};
  engine::Vector3 toPos{0.f};
  engine::Ref<engine::GameObject> obj;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(obj); }

 protected:
  void ApplyStartValue() override;
};

// The local x (or z) of `obj`; the other two axes as they stand at Animate.
class AnimationMoveX : public UIAnimation {
 public:
  engine::Ref<engine::GameObject> obj;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(obj); }

 protected:
  void ApplyStartValue() override;
};

class AnimationMoveZ : public UIAnimation {
 public:
  engine::Ref<engine::GameObject> obj;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(obj); }

 protected:
  void ApplyStartValue() override;
};

// The local angle about y (raises the start event) or z of a transform, in degrees; the first
// run waits one `delay`. (The target is `targetTransform`: `transform()` is the component's own.)
class AnimationRotateY : public UIAnimation {
 public:
  engine::Ref<engine::Transform> targetTransform;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(targetTransform); }

 protected:
  void ApplyStartValue() override;
};

class AnimationRotateZ : public UIAnimation {
 public:
  engine::Ref<engine::Transform> targetTransform;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(targetTransform); }

 protected:
  void ApplyStartValue() override;
};

// The opacity of a graphic (its colour kept) and of a canvas group, each when set. Every
// completed tween raises the end event: twice a run with both targets.
class UIAnimationAlpha : public UIAnimation {
 public:
  engine::Ref<engine::Graphic> maskableGraphic;
  engine::Ref<engine::CanvasGroup> cg;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override {
    map.Remap(maskableGraphic);
    map.Remap(cg);
  }

 protected:
  void ApplyStartValue() override;
};

// The width (or height) of a rectangle's size.
class UIAnimationExpandX : public UIAnimation {
 public:
  engine::Ref<engine::RectTransform> maskRect;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(maskRect); }

 protected:
  void ApplyStartValue() override;
};

class UIAnimationExpandY : public UIAnimation {
 public:
  engine::Ref<engine::RectTransform> maskRect;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(maskRect); }

 protected:
  void ApplyStartValue() override;
};

// The anchored x (raises the start event) or y of a rectangle.
class UIAnimationMoveX : public UIAnimation {
 public:
  engine::Ref<engine::RectTransform> rectTransform;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(rectTransform); }

 protected:
  void ApplyStartValue() override;
};

class UIAnimationMoveY : public UIAnimation {
 public:
  engine::Ref<engine::RectTransform> rectTransform;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(rectTransform); }

 protected:
  void ApplyStartValue() override;
};

// The local angle about y (or z) of a rectangle's transform, in degrees.
class UIAnimationRotateY : public UIAnimation {
 public:
  engine::Ref<engine::RectTransform> rectTransform;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(rectTransform); }

 protected:
  void ApplyStartValue() override;
};

class UIAnimationRotateZ : public UIAnimation {
 public:
  engine::Ref<engine::RectTransform> rectTransform;

  void Animate(engine::Component* mb) override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(rectTransform); }

 protected:
  void ApplyStartValue() override;
};

// The uniform local scale of its own object; start and end events.
class UIAnimationScale : public UIAnimation {
 public:
  void Animate(engine::Component* mb) override;

 protected:
  void ApplyStartValue() override;
};

// Activation of `obj`, once: after `delay` on the runner it becomes `toState` (start event),
// after `animationTime` more it is deactivated when `disableAfter` is set (end event). Reset puts
// it back to `fromState` and stops the wait.
class AnimationObjectActivate : public UIAnimation {
 public:
  bool fromState = false;
  bool toState = true;
  bool disableAfter = false;
  engine::Ref<engine::GameObject> obj;

  void Animate(engine::Component* mb) override;
  void Reset() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(obj); }

 protected:
  void ApplyStartValue() override;

 private:
  void StopWait();

  engine::RoutineHandle _cor;
};

// Shakes the local rotation of `obj` with random angles up to `amplitude` degrees every 0.03 s for
// `animationTime`, on its own routine, then puts it straight. The amplitude fades by a tenth of
// the step each step and stays lowered, so a later shake starts weaker.
class AnimationShake : public UIAnimation {
 public:
  static constexpr float kStep = 0.03f;

  engine::Ref<engine::GameObject> obj;
  float amplitude = 1.f;

  void Animate(engine::Component* mb) override;
  void Reset() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(obj); }

 private:
  engine::RoutineHandle _cor;
};
