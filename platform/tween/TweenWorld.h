#pragma once
// The tween world: the component "[TweenWorld]" that holds and steps every tween. It is made on
// first use and kept across scene loads (tweens of objects that a load destroys end with their
// owners).
//
// Frame hook: a routine of this component runs every frame after Update (with the other
// routines), so tweens made or changed in Update move in the same frame:
//   1. the scaled clock advances by Time::deltaTime(), the real one by Time::unscaledDeltaTime()
//   2. waiting tweens whose delay is over join the running list
//   3. one pass over the running list writes each tween's value and calls its callbacks; those
//      whose owner is gone are dropped, finished ones complete
// A tween's delay counts from the world's latest step: one made between two frames first moves
// by the next frame's delta; one made during a step (by a callback) first moves in the next
// frame's step. Waiting tweens sit in a queue by start time and cost nothing per frame; a step
// allocates only for tweens that are new or end in it (and for what their callbacks do).

#include <memory>

#include "platform/core/Component.h"

namespace engine {

namespace tween_detail {
class TweenStore;
}

class TweenWorld final : public Component {
 public:
  TweenWorld();
  ~TweenWorld() override;

  // The live world, made when there is none (null without an engine).
  static TweenWorld* Instance();
  // The live world, or null.
  static TweenWorld* Peek();

  // Stages 1 to 3 above; the per-frame routine calls it.
  void UpdateTweens(float deltaTime, float unscaledDeltaTime);
  // Tweens waiting or running (a sequence and its parts each count).
  std::size_t count() const;

  void OnEnable() override;

  tween_detail::TweenStore& store() { return *_store; }

 private:
  std::unique_ptr<tween_detail::TweenStore> _store;
};

}  // namespace engine
