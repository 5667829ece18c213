/*
 * Makes tweens as records in the tween world's store and hands out handles that edit those records
 * until the tweens end. The Tweens functions check their input, then go through TweenFactory,
 * which creates the record, fills in what its kind needs and returns a handle of world, slot and
 * generation. Each handle setter looks its record up through LiveWorld first, so a call on an
 * ended tween changes nothing. The TweenSequence methods lay parts out in the record of the
 * sequence, and a tween placed there leaves the store's own schedule. No value is written here:
 * the store does that when it steps.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/tween/TweenSequence.h"
#include "platform/tween/TweenWorld.h"
#include "platform/tween/detail/TweenStore.h"

namespace engine {

using tween_detail::Kind;
using tween_detail::Record;
using tween_detail::State;

namespace {

// Negative, infinite and NaN times become 0, so that they never reach the due times and timeline
// lengths, where a NaN would make every comparison false. `what` only names the value in the log.
float Seconds(float seconds, const char* what) {
  if (std::isfinite(seconds) && seconds >= 0.f) return seconds;
  Debug::LogWarning(Format("Tween {0} {1} is not a time: 0 is used", what, seconds));
  return 0.f;
}

// Every value type travels as a Vector4, so that a record needs one start, one end and one
// interpolation. Unused parts are 0 at both ends and stay 0: a Vector2 (3, 4) travels as (3, 4, 0,
// 0).
Vector4 ToVector(float v) { return {v, 0.f, 0.f, 0.f}; }
Vector4 ToVector(Vector2 v) { return {v.x, v.y, 0.f, 0.f}; }
Vector4 ToVector(Vector3 v) { return {v.x, v.y, v.z, 0.f}; }
Vector4 ToVector(Color c) { return {c.r, c.g, c.b, c.a}; }

// The way back from ToVector, chosen by T because overloads can't differ in their return type
// alone. The last branch takes every type not named above it, so a new value type needs a branch
// here as well as its own ToVector.
template <class T>
T FromVector(const Vector4& v) {
  if constexpr (std::is_same_v<T, float>) {
    return v.x;
  } else if constexpr (std::is_same_v<T, Vector2>) {
    return {v.x, v.y};
  } else if constexpr (std::is_same_v<T, Vector3>) {
    return {v.x, v.y, v.z};
  } else {
    return Color{v.x, v.y, v.z, v.w};
  }
}

TweenWorld* WorldOrLog() {
  TweenWorld* world = TweenWorld::Instance();
  if (world == nullptr) Debug::LogError("A tween needs a running engine: not made");
  return world;
}

}  // namespace

// A handle made by the functions below; friend access to the protected constructor.
class TweenFactory {
 public:
  // H picks the type of the handle, Tween or TweenSequence; the record behind it is made the same
  // way. Without a world the handle is invalid, so callers test IsValid before they touch the
  // record.
  template <class H = Tween>
  static H Make(Kind kind, const Object* owner, Transform* transform, float duration) {
    TweenWorld* world = WorldOrLog();
    if (world == nullptr) return H();
    std::uint32_t slot = world->store().Create(kind, owner);
    Record& r = world->store().at(slot);
    // Null for value tweens and sequences. For the transform kinds the owner is the object the
    // transform belongs to, so the store's owner test before a write covers this pointer too.
    r.transform = transform;
    r.duration = Seconds(duration, "duration");
    // The generation ties the handle to this use of the slot: once the tween ends and the slot is
    // reused, the numbers no longer match.
    return H(world, slot, r.generation);
  }
  // Goes by slot alone without comparing generations, so it is only for a handle just found valid.
  static Record& RecordOf(const Tween& tween) { return tween._world->store().at(tween._slot); }

  template <class T>
  static Tween Value(const Object* owner, std::function<T()> getter, bool hasFrom, T from, T to, float duration,
                     std::function<void(T)> setter) {
    // Tested before Make, so that a refused tween leaves no record behind in the store.
    if (!setter) {
      Debug::LogError("A value tween needs a setter: not made");
      return {};
    }
    Tween tween = Make(Kind::Value, owner, nullptr, duration);
    if (!tween.IsValid()) return tween;
    Record& r = RecordOf(tween);
    // False makes the store replace `from` with the getter's value when the tween starts.
    r.hasFrom = hasFrom;
    r.from = ToVector(from);
    r.to = ToVector(to);
    // Hides T from the store, which calls one signature for all value types: for a Vector2 it
    // passes (x, y, 0, 0) and the setter receives (x, y).
    r.set = [setter = std::move(setter)](const Vector4& v) { setter(FromVector<T>(v)); };
    // Wrapped only when there is a getter: a lambda around an empty function would itself count as
    // set.
    if (getter) r.get = [getter = std::move(getter)] { return ToVector(getter()); };
    return tween;
  }

  // Sets only the end value; the start is read from the transform when the delay is over. The
  // target is also the owner, so cancelling by that object ends the tween.
  static Tween Property(Kind kind, GameObject* target, Vector3 to, float duration) {
    if (target == nullptr) {
      Debug::LogError("A transform tween needs an object: not made");
      return {};
    }
    // A NaN or infinity here would go into the transform on every step.
    if (!math::Finite(to)) {
      Debug::LogError(Format("A transform tween of {0} has no finite end value: not made", target->name()), target);
      return {};
    }
    Tween tween = Make(kind, target, target->transform(), duration);
    if (tween.IsValid()) RecordOf(tween).to = Vector4(to, 0.f);
    return tween;
  }
};

// ---- handles

Tween::Tween(TweenWorld* world, std::uint32_t slot, std::uint32_t generation)
    : _world(world), _slot(slot), _generation(generation) {}

// Two things can have ended: the world, which the reference then reports as null, or the tween,
// which the store tells by the generation. Callers rely on this check when they then read the
// record by slot alone.
TweenWorld* Tween::LiveWorld() const {
  TweenWorld* world = _world.get();
  if (world == nullptr || world->store().Find(_slot, _generation) == nullptr) return nullptr;
  return world;
}

bool Tween::IsValid() const { return LiveWorld() != nullptr; }

// Also works on a running tween: the next step applies the new curve to the progress reached so
// far, so the value can jump.
Tween& Tween::SetEase(EaseType type) {
  if (TweenWorld* world = LiveWorld()) {
    Record& r = world->store().at(_slot);
    if (r.kind == Kind::Sequence)
      Debug::LogWarning("A tween sequence has no easing of its own: ignored");
    else
      r.ease = type;
  }
  return *this;
}

Tween& Tween::SetEase(std::string_view name) { return SetEase(ParseEaseType(name)); }

Tween& Tween::SetDelay(float seconds) {
  if (TweenWorld* world = LiveWorld()) {
    Record& r = world->store().at(_slot);
    // Tested before the general state check, which a nested tween would fail too, with a less
    // fitting warning.
    if (r.state == State::Nested) {
      Debug::LogWarning("A tween in a sequence has its place on the timeline: its delay is not changed");
      return *this;
    }
    if (r.state != State::Waiting) {
      Debug::LogWarning("A tween's delay can only be set before it starts: ignored");
      return *this;
    }
    r.delay = Seconds(seconds, "delay");
    // A queued tween has its due time in the queue entry, so the new delay needs a new entry. The
    // delay counts from the tween's creation, not from this call: made at clock 10 and given a
    // delay of 2 at clock 11, it starts at 12.
    world->store().Reschedule(_slot);
  }
  return *this;
}

Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  if (TweenWorld* world = LiveWorld()) {
    Record& r = world->store().at(_slot);
    if (r.realTime == ignore) return *this;
    // A running tween simply adds the other clock's delta from its next step on. A waiting one
    // must change queues, which Reschedule does, and its delay then counts from its creation time
    // on the other clock.
    r.realTime = ignore;
    world->store().Reschedule(_slot);
  }
  return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
  if (TweenWorld* world = LiveWorld()) {
    Record& r = world->store().at(_slot);
    if (r.kind == Kind::Sequence) {
      Debug::LogWarning("A tween sequence does not loop: ignored");
      return *this;
    }
    // The sequence has already counted the loops into its length, so a change now would no longer
    // fit the timeline.
    if (r.state == State::Nested) {
      Debug::LogWarning("The loops of a tween in a sequence are fixed when it joins: ignored");
      return *this;
    }
    if (count == 0) {
      Debug::LogWarning("A tween loop count of 0: it plays once");
      count = 1;
    }
    // A play that takes no time is over on the first step, so it can't repeat forever.
    if (count < 0 && r.duration <= 0.f) {
      Debug::LogWarning("Endless loops of a tween without duration: it plays once");
      count = 1;
    }
    // Elapsed time runs over all plays together. Lowering the count of a running tween below what
    // it has played completes it on the next step: with a duration of 1 and 2.5 elapsed, a count
    // of 2 is already over.
    r.loops = count;
    r.loopType = type;
  }
  return *this;
}

// Each kind of callback has one place, so a second call replaces the first. Once the tween has
// started, a start callback set here is not called.
Tween& Tween::OnStart(std::function<void()> callback) {
  if (TweenWorld* world = LiveWorld()) world->store().at(_slot).onStart = std::move(callback);
  return *this;
}

Tween& Tween::OnUpdate(std::function<void(float)> callback) {
  if (TweenWorld* world = LiveWorld()) world->store().at(_slot).onUpdate = std::move(callback);
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  if (TweenWorld* world = LiveWorld()) world->store().at(_slot).onComplete = std::move(callback);
  return *this;
}

// One target at a time: a second call replaces the first, and null lifts the tie.
Tween& Tween::EndWith(const Object* target) {
  if (TweenWorld* world = LiveWorld()) {
    if (target == nullptr)
      world->store().at(_slot).target.reset();
    else
      world->store().at(_slot).target = target->handle();
  }
  return *this;
}

void Tween::Cancel() {
  // For a sequence this also ends the tweens nested in it.
  if (TweenWorld* world = LiveWorld()) world->store().Kill(_slot);
}

// ---- making tweens

Tween Tweens::Value(const Object* owner, float from, float to, float duration, std::function<void(float)> setter) {
  return TweenFactory::Value<float>(owner, nullptr, true, from, to, duration, std::move(setter));
}
Tween Tweens::Value(const Object* owner, Vector2 from, Vector2 to, float duration,
                    std::function<void(Vector2)> setter) {
  return TweenFactory::Value<Vector2>(owner, nullptr, true, from, to, duration, std::move(setter));
}
Tween Tweens::Value(const Object* owner, Vector3 from, Vector3 to, float duration,
                    std::function<void(Vector3)> setter) {
  return TweenFactory::Value<Vector3>(owner, nullptr, true, from, to, duration, std::move(setter));
}
Tween Tweens::Value(const Object* owner, Color from, Color to, float duration, std::function<void(Color)> setter) {
  return TweenFactory::Value<Color>(owner, nullptr, true, from, to, duration, std::move(setter));
}

namespace {
// Shared by the getter overloads. T{} only fills the start value until the getter is read.
template <class T>
Tween ValueFromGetter(const Object* owner, std::function<T()> getter, std::function<void(T)> setter, T to,
                      float duration) {
  if (!getter) {
    Debug::LogError("A value tween from a getter needs the getter: not made");
    return {};
  }
  return TweenFactory::Value<T>(owner, std::move(getter), false, T{}, to, duration, std::move(setter));
}
}  // namespace

Tween Tweens::Value(const Object* owner, std::function<float()> getter, std::function<void(float)> setter, float to,
                    float duration) {
  return ValueFromGetter<float>(owner, std::move(getter), std::move(setter), to, duration);
}
Tween Tweens::Value(const Object* owner, std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                    Vector2 to, float duration) {
  return ValueFromGetter<Vector2>(owner, std::move(getter), std::move(setter), to, duration);
}
Tween Tweens::Value(const Object* owner, std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                    Vector3 to, float duration) {
  return ValueFromGetter<Vector3>(owner, std::move(getter), std::move(setter), to, duration);
}
Tween Tweens::Value(const Object* owner, std::function<Color()> getter, std::function<void(Color)> setter, Color to,
                    float duration) {
  return ValueFromGetter<Color>(owner, std::move(getter), std::move(setter), to, duration);
}

Tween Tweens::MoveLocal(GameObject* target, Vector3 to, float duration) {
  return TweenFactory::Property(Kind::LocalMove, target, to, duration);
}
Tween Tweens::Move(GameObject* target, Vector3 to, float duration) {
  return TweenFactory::Property(Kind::Move, target, to, duration);
}
Tween Tweens::Rotate(GameObject* target, Vector3 eulerTo, float duration) {
  return TweenFactory::Property(Kind::Rotate, target, eulerTo, duration);
}
Tween Tweens::RotateLocal(GameObject* target, Vector3 eulerTo, float duration) {
  return TweenFactory::Property(Kind::LocalRotate, target, eulerTo, duration);
}
Tween Tweens::Scale(GameObject* target, Vector3 to, float duration) {
  return TweenFactory::Property(Kind::Scale, target, to, duration);
}

Tween Tweens::MoveBezier(GameObject* target, std::vector<Vector3> points, float duration, bool local) {
  if (target == nullptr) {
    Debug::LogError("A path tween needs an object: not made");
    return {};
  }
  // The size test must come first: for an empty vector size() - 1 wraps round to a huge number
  // that 3 divides, and a single point would pass the second test too. 4 and 7 points pass, 5 and
  // 6 don't.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) {
    Debug::LogError(Format("A path tween of {0} needs 3n + 1 points (start, then control, control, end per "
                           "segment), not {1}: not made",
                           target->name(), points.size()),
                    target);
    return {};
  }
  // One bad point would spread through the running sum of lengths into every later entry.
  if (!std::all_of(points.begin(), points.end(), [](const Vector3& p) { return math::Finite(p); })) {
    Debug::LogError(Format("A path tween of {0} has a point that is not finite: not made", target->name()), target);
    return {};
  }
  Tween tween = TweenFactory::Make(Kind::Bezier, target, target->transform(), duration);
  if (!tween.IsValid()) return tween;
  Record& r = TweenFactory::RecordOf(tween);
  r.local = local;
  r.points = std::move(points);
  // Built once here and read on every step. It takes r.points, since `points` has been moved from.
  tween_detail::BuildBezierLengths(r.points, r.lengths);
  return tween;
}

TweenSequence Tweens::Sequence(const Object* owner) {
  // The duration stays 0: a sequence keeps its time in `length`, which grows as parts are added.
  return TweenFactory::Make<TweenSequence>(Kind::Sequence, owner, nullptr, 0.f);
}

void Tweens::Cancel(const Object* owner) {
  // Peek is used without the error of WorldOrLog: with no world there is nothing to cancel.
  if (TweenWorld* world = TweenWorld::Peek()) world->store().CancelOwnedBy(owner);
}

bool Tweens::IsTweening(const Object* owner) {
  TweenWorld* world = TweenWorld::Peek();
  return world != nullptr && world->store().IsTweening(owner);
}

// ---- sequences

TweenSequence& TweenSequence::Place(double at, Tween tween) {
  TweenWorld* world = LiveWorld();
  if (world == nullptr) return *this;
  auto& store = world->store();
  // A slot number means something only in its own world, so a tween of another world is not looked
  // up.
  Record* child = tween._world.get() == world ? store.Find(tween._slot, tween._generation) : nullptr;
  if (child == nullptr || tween._slot == _slot) {
    Debug::LogWarning("Only another live tween can join a tween sequence: ignored");
    return *this;
  }
  // Such a part would never finish, and its negative count would give a negative length below.
  if (child->loops < 0) {
    Debug::LogWarning("A tween with endless loops can't join a tween sequence: ignored");
    return *this;
  }
  // Must be the last test, because it changes the tween: one nested and then refused would have
  // left the schedule with no sequence to drive it.
  if (!store.Nest(tween._slot)) {
    Debug::LogWarning("A tween that has started or sits in another sequence can't join a tween sequence: ignored");
    return *this;
  }
  // The delay moves into the start. Placed at 1.0 with delay 0.2, duration 0.5 and 2 loops, a
  // tween starts at 1.2, takes 1.0 and ends at 2.2.
  double start = at + child->delay;
  double length = child->kind == Kind::Sequence ? child->length : static_cast<double>(child->duration) * child->loops;
  child->delay = 0.f;
  Record& s = store.at(_slot);
  s.parts.push_back({start, tween._slot, tween._generation, nullptr, false});
  // The place before the tween's own delay: in the example above a tween joined next is laid from
  // 1.0, not 1.2.
  s.lastStart = at;
  // A part that ends inside the timeline leaves its length as it is.
  s.length = std::max(s.length, start + length);
  return *this;
}

TweenSequence& TweenSequence::Append(Tween tween) {
  TweenWorld* world = LiveWorld();
  return world == nullptr ? *this : Place(world->store().at(_slot).length, std::move(tween));
}

TweenSequence& TweenSequence::Join(Tween tween) {
  TweenWorld* world = LiveWorld();
  return world == nullptr ? *this : Place(world->store().at(_slot).lastStart, std::move(tween));
}

TweenSequence& TweenSequence::Insert(float atSeconds, Tween tween) {
  return Place(Seconds(atSeconds, "place"), std::move(tween));
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
  // No part is added; the longer timeline alone holds the sequence open, as it completes only when
  // its clock reaches the length.
  if (TweenWorld* world = LiveWorld()) world->store().at(_slot).length += Seconds(seconds, "interval");
  return *this;
}

TweenSequence& TweenSequence::AppendCallback(std::function<void()> callback) {
  TweenWorld* world = LiveWorld();
  return world == nullptr ? *this
                          : InsertCallback(static_cast<float>(world->store().at(_slot).length), std::move(callback));
}

TweenSequence& TweenSequence::InsertCallback(float atSeconds, std::function<void()> callback) {
  TweenWorld* world = LiveWorld();
  if (world == nullptr) return *this;
  // The store knows a callback part by its function being set; an empty one would be taken for a
  // tween part.
  if (!callback) {
    Debug::LogWarning("An empty callback can't join a tween sequence: ignored");
    return *this;
  }
  double at = Seconds(atSeconds, "place");
  Record& s = world->store().at(_slot);
  // lastStart stays as it was, so a later Join still lines up with the last tween placed, not with
  // this callback.
  s.parts.push_back({at, 0, 0, std::move(callback), false});
  s.length = std::max(s.length, at);
  return *this;
}

// Leaves out the sequence's own delay, and reads 0 once the sequence has ended.
float TweenSequence::Duration() const {
  TweenWorld* world = LiveWorld();
  return world == nullptr ? 0.f : static_cast<float>(world->store().at(_slot).length);
}

}  // namespace engine
