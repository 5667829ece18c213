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
#include "ui/UIAnimation.h"

class UIAnimationContainer : public engine::Component {
 public:
  struct UIAnimationItem {
    engine::Ref<UIAnimation> item;
    float startTime = 0.f;
    engine::Ref<engine::Component> _mb;
    engine::RoutineHandle _cor;

    // After `startTime` on `mb`, animates the item (with `mb` as its runner); a missing item is
    // logged as "{0} item is null" with the runner's name.
    void Animate(engine::Component* mb);
    // Resets the item, then stops the wait.
    void Reset();
  };

  std::vector<UIAnimationItem> animationList;

  void Animate(engine::Component* mb);
  void Reset();
  void RemapReferences(const engine::ObjectRemap& map) override;
};

struct AnimationContainerElement {
  engine::Ref<UIAnimationContainer> item;
  float startTime = 0.f;
  engine::Ref<engine::Component> _mb;
  engine::RoutineHandle _cor;

  // After `startTime` on `mb`, animates the container (if there is one) with `mb` as its runner.
  void Animate(engine::Component* mb);
  // Resets the container, then stops the wait.
  void Reset();
};

class AbstractAnimationController : public engine::Component {
 public:
  std::vector<AnimationContainerElement> animationContainers;

  void Animate();
  void Reset();
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  AbstractAnimationController() = default;
  AbstractAnimationController(const AbstractAnimationController&) = default;
};

// Plays when code calls Animate and resets on Reset.
class ObjectAnimationController final : public AbstractAnimationController {};

// Plays when enabled, resets when disabled.
class WindowAnimationController final : public AbstractAnimationController {
 public:
  void OnEnable() override { Animate(); }
  void OnDisable() override { Reset(); }
};
