#pragma once
// The tween world's records and their stepping (see TweenWorld.h). Records live in stable slots
// (a deque: callbacks may make tweens while a record is in use); handles name a slot and its
// generation, which changes whenever a tween ends, so a stale handle or queue entry is skipped.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Easing.h"
#include "platform/tween/Tween.h"

namespace engine {
class Transform;
}

namespace engine::tween_detail {

enum class Kind : std::uint8_t { Value, LocalMove, Move, Rotate, LocalRotate, Scale, Bezier, Sequence };
enum class State : std::uint8_t { Free, Waiting, Running, Nested, Dead };

struct SequencePart {
  double start = 0.0;
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  std::function<void()> callback;  // a callback part when set, else a tween part
  bool done = false;
};

struct Record {
  std::uint32_t generation = 1;
  std::uint32_t schedule = 0;  // changes when the start time changes: older queue entries are stale
  State state = State::Free;
  Kind kind = Kind::Value;
  EaseType ease = EaseType::linear;
  LoopType loopType = LoopType::Restart;
  bool realTime = false;
  bool started = false;
  bool hasFrom = false;  // else read at the start
  bool local = false;    // Bézier in local space
  int loops = 1;
  float duration = 0.f;
  float delay = 0.f;
  bool queued = false;       // in a start-time queue (else still among the fresh ones)
  double createdGame = 0.0;  // the world's clocks at its latest step when this was made
  double createdReal = 0.0;
  double elapsed = 0.0;
  Vector4 from{0.f};
  Vector4 to{0.f};
  bool owned = false;
  detail::HandlePtr owner;
  detail::HandlePtr target;        // the animated object, when it is not the owner
  Transform* transform = nullptr;  // of the owner, for the transform kinds
  std::function<void(const Vector4&)> set;
  std::function<Vector4()> get;
  std::function<void()> onStart;
  std::function<void(float)> onUpdate;
  std::function<void()> onComplete;
  // Bézier: the control points and the path length at each sample.
  std::vector<Vector3> points;
  std::vector<float> lengths;
  // Sequence: its parts, the start of the latest part and the end of the timeline.
  std::vector<SequencePart> parts;
  double lastStart = 0.0;
  double length = 0.0;

  bool OwnerGone() const {
    return (owned && (!owner || owner->object == nullptr)) || (target && target->object == nullptr);
  }
};

class TweenStore {
 public:
  TweenStore();
  ~TweenStore();

  // A new waiting record; the handle's slot and generation.
  std::uint32_t Create(Kind kind, const Object* owner);
  // The live record of a handle, or null.
  Record* Find(std::uint32_t slot, std::uint32_t generation);
  Record& at(std::uint32_t slot) { return _records[slot]; }

  void Step(float deltaTime, float unscaledDeltaTime);
  // Ends a tween calling nothing (a sequence with its parts).
  void Kill(std::uint32_t slot);
  void CancelOwnedBy(const Object* owner);
  bool IsTweening(const Object* owner) const;
  // A waiting record's start time changed (delay, clock).
  void Reschedule(std::uint32_t slot);
  // Takes a waiting tween off the schedule into a sequence; false when it can't go there.
  bool Nest(std::uint32_t slot);
  std::size_t count() const { return _live; }

 private:
  struct Due {
    double at;
    std::uint32_t slot;
    std::uint32_t generation;
    std::uint32_t schedule;
    bool operator>(const Due& other) const { return at > other.at; }
  };
  struct Live {
    std::uint32_t slot;
    std::uint32_t generation;
  };

  void Schedule(std::uint32_t slot);
  void StartDue(std::vector<Due>& queue, double clock, float delta);
  // Writes the record's value at its elapsed time; true when it has finished.
  bool Advance(std::uint32_t slot);
  bool AdvanceSequence(std::uint32_t slot);
  void Begin(Record& record);
  void Write(Record& record, float eased);
  // Writes nothing more, ends the record and calls its completion.
  void Complete(std::uint32_t slot);
  void Release(std::uint32_t slot);

  std::deque<Record> _records;
  std::vector<std::uint32_t> _free;
  std::vector<Live> _fresh;   // made since the latest step, not yet queued
  std::vector<Due> _dueGame;  // min-heaps by start time
  std::vector<Due> _dueReal;
  std::vector<Live> _running;        // in start order
  std::vector<std::uint32_t> _dead;  // ended during a step, released after it
  double _gameClock = 0.0;
  double _realClock = 0.0;
  bool _stepping = false;
  std::size_t _live = 0;
};

// Cubic Bézier chains: the arc-length table and the point at a share of the length.
void BuildBezierLengths(const std::vector<Vector3>& points, std::vector<float>& lengths);
Vector3 BezierPointAt(const std::vector<Vector3>& points, const std::vector<float>& lengths, float share);

}  // namespace engine::tween_detail
