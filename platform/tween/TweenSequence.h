#pragma once
// A sequence: tweens and callbacks laid out on one timeline that runs as one tween (its own
// delay, time scale choice and callbacks; it has no easing and no loops).
//
//   auto seq = engine::Tweens::Sequence(owner);
//   seq.Append(engine::Tweens::MoveLocal(go, up, 0.3f));        // 0.0 .. 0.3
//   seq.Join(engine::Tweens::Scale(go, big, 0.2f));             // 0.0 .. 0.2, with the move
//   seq.AppendInterval(0.5f);                                   // nothing until 0.8
//   seq.AppendCallback([] { ... });                             // at 0.8
//   seq.Insert(0.1f, engine::Tweens::Value(...));               // 0.1 .. wherever it ends
//
// A tween put into a sequence leaves the world's own schedule: the sequence drives it, its delay
// shifts its place on the timeline and its own time scale choice is ignored. It must not have
// started, and it needs a finite number of loops; otherwise it is refused with a warning. Parts
// start (their start value read then) and complete in timeline order; a part whose owner is
// destroyed is skipped. The sequence completes after its last part.

#include <functional>

#include "platform/core/Object.h"
#include "platform/tween/Tween.h"

namespace engine {

class TweenSequence : public Tween {
 public:
  TweenSequence() = default;

  // The tween after everything laid out so far (after the end of the timeline).
  TweenSequence& Append(Tween tween);
  // The tween at the start of the part appended or inserted last.
  TweenSequence& Join(Tween tween);
  // The tween at `atSeconds` from the start of the timeline.
  TweenSequence& Insert(float atSeconds, Tween tween);
  // An empty stretch at the end of the timeline.
  TweenSequence& AppendInterval(float seconds);
  // A callback at the end of the timeline, or at `atSeconds`.
  TweenSequence& AppendCallback(std::function<void()> callback);
  TweenSequence& InsertCallback(float atSeconds, std::function<void()> callback);

  // Seconds from the start of the timeline to the end of its last part.
  float Duration() const;

 private:
  friend class TweenFactory;
  using Tween::Tween;
  TweenSequence& Place(double at, Tween tween);
};

}  // namespace engine
