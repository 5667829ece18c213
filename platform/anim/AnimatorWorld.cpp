/*
 * Steps a list of unowned animator pointers from a routine started in OnEnable. Advancing one can
 * enable or disable others, so Add and Remove may change the list during the walk. A removal then
 * nulls its entry, and the gaps close when the walk ends.
 */
#include "platform/anim/AnimatorWorld.h"

#include <algorithm>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"

namespace engine {

AnimatorWorld* AnimatorWorld::Instance() {
  return Engine::TryCurrent() != nullptr ? Singleton<AnimatorWorld>::Get({.persistent = true}) : nullptr;
}

AnimatorWorld* AnimatorWorld::Peek() { return Singleton<AnimatorWorld>::Peek(); }

void AnimatorWorld::Add(Animator* animator) {
  if (std::find(_animators.begin(), _animators.end(), animator) == _animators.end()) _animators.push_back(animator);
}

void AnimatorWorld::Remove(Animator* animator) {
  auto it = std::find(_animators.begin(), _animators.end(), animator);
  if (it == _animators.end()) return;
  if (_stepping) {
    // The walk goes by index: leave a hole and close it afterwards.
    *it = nullptr;
    ++_holes;
  } else {
    _animators.erase(it);
  }
}

void AnimatorWorld::StepAll(float deltaTime) {
  // The negated test also turns away NaN; a nested call during a walk does nothing.
  if (!(deltaTime > 0.f) || _stepping) return;
  struct Walk {
    AnimatorWorld& world;
    explicit Walk(AnimatorWorld& w) : world(w) { world._stepping = true; }
    // Being a destructor, this also runs when Advance throws, so later steps aren't blocked by a
    // stale _stepping.
    ~Walk() {
      world._stepping = false;
      if (world._holes > 0) {
        std::erase(world._animators, nullptr);
        world._holes = 0;
      }
    }
  } walk(*this);
  // By index: an animator's events may enable others, which join at the end.
  for (std::size_t i = 0; i < _animators.size(); ++i) {
    if (Animator* animator = _animators[i]) animator->Advance(deltaTime);
  }
}

void AnimatorWorld::OnEnable() {
  StartRoutine(EachFrame([this] { StepAll(Time::deltaTime()); }));
}

}  // namespace engine
