#pragma once
// Tweens: a value, or a property of a scene object, moved from a start to an end value over a
// duration along an easing curve, with a delay, loops and callbacks.
//
//   engine::Tweens::MoveLocal(door, {1.f, 0.f, 0.f}, 0.5f).SetEase(engine::EaseType::easeOutBack);
//   engine::Tweens::Value(owner, 0.f, 1.f, 0.3f, [graphic](float a) { graphic->SetAlpha(a); })
//       .SetDelay(0.2f)
//       .SetIgnoreTimeScale(true)
//       .OnComplete([] { ... });
//
// Any property of a float, 2-vector, 3-vector or colour plugs in through a setter (and a getter,
// when the start value is the property's value at the tween's start); UITweens.h and
// MaterialTweens.h plug in those of UI components and materials. Main thread only. Tweens step
// once a frame in the tween world (TweenWorld.h says where in the frame); scaled tweens on
// Time::deltaTime(), real-time ones on Time::unscaledDeltaTime(), so that a real-time tween runs
// on while the time scale is 0.
//
// Ownership: a tween belongs to an object (usually the game object it animates). Cancel(owner)
// ends every tween of that object; a tween whose owner is destroyed ends without another call
// into it or its callbacks. A tween with no owner runs until it completes or is cancelled.
//
// A start value that is not given (the property tweens, the getter form) is read when the delay
// ends. A cancelled tween calls nothing; a completed one writes its end value, then calls its
// completion callback once, after its last loop. Handles are weak: once the tween ended they
// read as invalid and their setters do nothing.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Easing.h"

namespace engine {

class TweenWorld;
class TweenSequence;

// How a looping tween begins its next play: from its start again, or back the way it came.
enum class LoopType { Restart, PingPong };

class Tween {
 public:
  Tween() = default;

  // True while the tween waits, runs or belongs to a running sequence.
  bool IsValid() const;

  Tween& SetEase(EaseType type);
  // By name, as unit documents spell it; an unknown name is logged and eases linearly.
  Tween& SetEase(std::string_view name);
  // Seconds before the tween starts, on the tween's own clock (scaled or real). Only before it
  // has started; a negative or non-finite delay is logged and counts as 0.
  Tween& SetDelay(float seconds);
  // True: the tween (and its delay) runs on real time, unaffected by the time scale.
  Tween& SetIgnoreTimeScale(bool ignore);
  // Plays in all: 1 plays once, a negative count loops until cancelled. A count of 0, or endless
  // loops of a tween without duration, are logged and play once.
  Tween& SetLoops(int count, LoopType type = LoopType::Restart);
  // When the delay is over, before the first value is written.
  Tween& OnStart(std::function<void()> callback);
  // After each step's value is written, with the progress of the current play (0..1, before
  // easing; it runs back down on the way back of a ping-pong loop).
  Tween& OnUpdate(std::function<void(float)> callback);
  // Once, after the end value is written.
  Tween& OnComplete(std::function<void()> callback);
  // Also ends the tween, calling nothing, once `target` is destroyed: for a tween owned by one
  // object that writes into another (a component, a material), so that it never writes into a
  // dead one. Cancel(owner) still goes by the owner.
  Tween& EndWith(const Object* target);
  // Ends the tween where it stands, calling nothing.
  void Cancel();

 protected:
  friend class TweenWorld;
  friend class Tweens;
  friend class TweenFactory;
  friend class TweenSequence;
  Tween(TweenWorld* world, std::uint32_t slot, std::uint32_t generation);
  // The world if this tween is still live in it.
  TweenWorld* LiveWorld() const;

  Ref<TweenWorld> _world;
  std::uint32_t _slot = 0;
  std::uint32_t _generation = 0;
};

// The ways of making tweens. Every one needs a live engine; without one, or with bad input, it
// logs an error and returns an invalid tween. Durations that are negative or not finite are
// logged and count as 0 (the end value is written on the first step).
class Tweens {
 public:
  Tweens() = delete;

  // A value from `from` to `to`, written through `setter` on every step.
  static Tween Value(const Object* owner, float from, float to, float duration, std::function<void(float)> setter);
  static Tween Value(const Object* owner, Vector2 from, Vector2 to, float duration,
                     std::function<void(Vector2)> setter);
  static Tween Value(const Object* owner, Vector3 from, Vector3 to, float duration,
                     std::function<void(Vector3)> setter);
  static Tween Value(const Object* owner, Color from, Color to, float duration, std::function<void(Color)> setter);
  // A property read through `getter` when the delay ends and tweened from there to `to`.
  static Tween Value(const Object* owner, std::function<float()> getter, std::function<void(float)> setter, float to,
                     float duration);
  static Tween Value(const Object* owner, std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                     Vector2 to, float duration);
  static Tween Value(const Object* owner, std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                     Vector3 to, float duration);
  static Tween Value(const Object* owner, std::function<Color()> getter, std::function<void(Color)> setter, Color to,
                     float duration);

  // The transform of `target`, owned by `target`, from its pose when the delay ends. Rotations
  // tween Euler angles in degrees as numbers (no shortest way: 0 to 360 is a full turn).
  static Tween MoveLocal(GameObject* target, Vector3 to, float duration);
  static Tween Move(GameObject* target, Vector3 to, float duration);
  static Tween Rotate(GameObject* target, Vector3 eulerTo, float duration);
  static Tween RotateLocal(GameObject* target, Vector3 eulerTo, float duration);
  static Tween Scale(GameObject* target, Vector3 to, float duration);
  // Along a chain of cubic Bézier segments: start, control, control, end, then control, control,
  // end for each further segment (3n + 1 points, n >= 1), in world or local space. The eased
  // progress is spread over the path's length, so that the speed along it follows the easing; a
  // path of no length leaves the object on its first point.
  static Tween MoveBezier(GameObject* target, std::vector<Vector3> points, float duration, bool local = false);

  // An empty sequence (TweenSequence.h); `owner` may be null.
  static TweenSequence Sequence(const Object* owner = nullptr);

  // Cancels every tween owned by `owner` (nothing happens for one that owns none).
  static void Cancel(const Object* owner);
  // True while `owner` owns a tween that waits or runs.
  static bool IsTweening(const Object* owner);
};

}  // namespace engine
