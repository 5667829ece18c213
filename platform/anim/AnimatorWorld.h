#pragma once
// The component "[AnimatorWorld]" that steps every enabled animator. It is made on first use and
// kept across scene loads; animators join it when enabled and leave when disabled.
//
// Frame hook: a routine of this component runs every frame after Update (with the other
// routines): each animator, in the order they joined, advances by Time::deltaTime(). Nothing
// steps while the time scale is 0.

#include <vector>

#include "platform/core/Component.h"

namespace engine {

class Animator;

class AnimatorWorld final : public Component {
 public:
  // The live world, made when there is none (null without an engine).
  static AnimatorWorld* Instance();
  // The live world, or null.
  static AnimatorWorld* Peek();

  void Add(Animator* animator);
  void Remove(Animator* animator);
  // Advances every animator by `deltaTime`; the per-frame routine calls it.
  void StepAll(float deltaTime);
  std::size_t count() const { return _animators.size() - _holes; }

  void OnEnable() override;

 private:
  std::vector<Animator*> _animators;
  std::size_t _holes = 0;  // entries left null by a removal during StepAll
  bool _stepping = false;
};

}  // namespace engine
