#pragma once
// Starting sets of one-shot animations together: a container starts its animations, each after
// its own start time; a controller starts its containers, each after its start time, so that a
// member starts element.startTime + item.startTime after the controller's Animate. The waits are
// routines on the controller (the runner) in scaled time: disabling or destroying it ends them.
//
// WindowAnimationController plays when it is enabled and resets when it is disabled, so a
// window's controls animate whenever it opens; ObjectAnimationController plays when code asks.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "seams/AbstractAnimationController.h"
#include "ui/UIAnimation.h"

class UIAnimationContainer;

// One timed start of a container's animation or of a controller's container: after `startTime`
// on the runner `mb` it animates `item` with `mb` as the item's runner; Reset resets the item,
// then stops the wait. A missing animation is logged as "{0} item is null" with the runner's
// name; a missing container is skipped. Made for these two kinds only (in the source).
template <class T>
struct TimedAnimationStart {
  engine::Ref<T> item;
  float startTime = 0.f;
  engine::Ref<engine::Component> _mb;
  engine::RoutineHandle _cor;

  void Animate(engine::Component* mb);
  void Reset();
};

class UIAnimationContainer : public engine::Component {
 public:
  using UIAnimationItem = TimedAnimationStart<UIAnimation>;

  std::vector<UIAnimationItem> animationList;

  void Animate(engine::Component* mb);
  void Reset();
  void RemapReferences(const engine::ObjectRemap& map) override;
};

using AnimationContainerElement = TimedAnimationStart<UIAnimationContainer>;

// The kit's side of the layers' animation controller: the containers it plays. (The seam's
// class is the one the lobby and other layers below hold; one name for two classes would be two
// definitions of one class in a program.)
class AnimationContainersController : public AbstractAnimationController {
 public:
  std::vector<AnimationContainerElement> animationContainers;

  void Animate() override;
  void Reset();
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  AnimationContainersController() = default;
  AnimationContainersController(const AnimationContainersController&) = default;
};

// Plays when code calls Animate and resets on Reset.
class ObjectAnimationController final : public AnimationContainersController {};

// Plays when enabled, resets when disabled.
class WindowAnimationController final : public AnimationContainersController {
 public:
  void OnEnable() override { Animate(); }
  void OnDisable() override { Reset(); }
};
