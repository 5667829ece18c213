/*
 * Holds the tween records and moves them through their lives: waiting, running or nested in a
 * sequence, dead, then free for reuse. Step advances both clocks, queues new records, starts those
 * that are due and then advances the running ones, which write their values and call their
 * callbacks. Sequences advance their nested tweens through the same Advance and Complete as the
 * running pass. User code can cancel or create tweens in the middle of all this, so killing raises
 * a record's generation at once while its slot is released only after the step. Code that goes on
 * after a callback compares generations first.
 */
#include "platform/tween/detail/TweenStore.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Transform.h"

namespace engine::tween_detail {

namespace {

// More samples make the speed along a curve more even, at the cost of one float per sample in each
// path's table.
constexpr int kSamplesPerSegment = 16;

Vector3 Xyz(const Vector4& v) { return {v.x, v.y, v.z}; }

// The four weights add up to 1 for any u: at u = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
Vector3 CubicPoint(const Vector3& p0, const Vector3& c0, const Vector3& c1, const Vector3& p1, float u) {
  float v = 1.f - u;
  return v * v * v * p0 + 3.f * v * v * u * c0 + 3.f * v * u * u * c1 + u * u * u * p1;
}

// The point at parameter `u` of the whole chain, 0 at the first point and n at the last.
Vector3 ChainPoint(const std::vector<Vector3>& points, float u) {
  int segments = static_cast<int>(points.size() - 1) / 3;
  // The whole part of u picks the segment and the rest the place in it. Neighbours share a point,
  // so with 7 points u = 1.25 reads points 3 to 6 at 0.25. At u = 2 the clamp keeps the last
  // segment, at its end.
  int s = std::clamp(static_cast<int>(std::floor(u)), 0, segments - 1);
  const Vector3* p = &points[static_cast<std::size_t>(s) * 3];
  return CubicPoint(p[0], p[1], p[2], p[3], std::clamp(u - static_cast<float>(s), 0.f, 1.f));
}

// Calls a callback of a record out of its slot, so that the callback may replace it (the new
// one is kept) without destroying the function that runs. A move takes no allocation.
template <class... Args>
void CallOutOfPlace(std::function<void(Args...)>& slot, Args... args) {
  std::function<void(Args...)> callback = std::move(slot);
  // A moved-from std::function may still hold something, so it is cleared; the test below must see
  // only what the callback put there.
  slot = nullptr;
  callback(args...);
  // The slot still exists even if the callback cancelled its tween, because a kill during a step
  // puts off the release.
  if (!slot) slot = std::move(callback);
}

}  // namespace

// Entry i is the length of the path up to sample i, summed over straight pieces. Entry 0 is 0 and
// the last is the total: 4 points give 17 entries, 7 points give 33. Needs a list of 3n + 1
// points, which MoveBezier checks.
void BuildBezierLengths(const std::vector<Vector3>& points, std::vector<float>& lengths) {
  int segments = static_cast<int>(points.size() - 1) / 3;
  int samples = segments * kSamplesPerSegment;
  lengths.assign(static_cast<std::size_t>(samples) + 1, 0.f);
  Vector3 previous = points.front();
  for (int i = 1; i <= samples; ++i) {
    Vector3 point = ChainPoint(points, static_cast<float>(i) / kSamplesPerSegment);
    lengths[static_cast<std::size_t>(i)] = lengths[static_cast<std::size_t>(i) - 1] + glm::length(point - previous);
    previous = point;
  }
}

Vector3 BezierPointAt(const std::vector<Vector3>& points, const std::vector<float>& lengths, float share) {
  float total = lengths.back();
  // A path of no length: every point is the first one, and there is nothing to divide by.
  if (!(total > 0.f)) return points.front();
  // Clamped because some easing curves overshoot: the object then stays at the end of the path.
  float target = std::clamp(share, 0.f, 1.f) * total;
  // Starts at the second entry, so that i - 1 below is always valid, even for a target of 0.
  auto it = std::lower_bound(lengths.begin() + 1, lengths.end(), target);
  if (it == lengths.end()) return points.back();
  auto i = static_cast<std::size_t>(it - lengths.begin());
  float span = lengths[i] - lengths[i - 1];
  // Finds the place between two samples by length. With a target of 3 between entry 5 at 2 and
  // entry 6 at 4, `within` is 0.5 and the parameter is 5.5 / 16. Samples on the same spot have no
  // span to divide by.
  float within = span > 0.f ? (target - lengths[i - 1]) / span : 0.f;
  return ChainPoint(points, (static_cast<float>(i - 1) + within) / kSamplesPerSegment);
}

TweenStore::TweenStore() = default;
TweenStore::~TweenStore() = default;

std::uint32_t TweenStore::Create(Kind kind, const Object* owner) {
  std::uint32_t slot;
  if (!_free.empty()) {
    slot = _free.back();
    _free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(_records.size());
    _records.emplace_back();
  }
  // A reused slot was reset when it was released, all but its generation, so only the fields that
  // differ from the defaults are set.
  Record& r = _records[slot];
  r.state = State::Waiting;
  r.kind = kind;
  r.createdGame = _gameClock;
  r.createdReal = _realClock;
  if (owner != nullptr) {
    r.owned = true;
    r.owner = owner->handle();
  }
  ++_live;
  // Not queued yet: the delay and clock are often set just after creation, and waiting for the
  // next step lets them settle first.
  _fresh.push_back({slot, r.generation});
  return slot;
}

Record* TweenStore::Find(std::uint32_t slot, std::uint32_t generation) {
  if (slot >= _records.size()) return nullptr;
  Record& r = _records[slot];
  // The state is tested as well, since a free slot already carries the generation its next tween
  // will have.
  if (r.generation != generation || r.state == State::Free || r.state == State::Dead) return nullptr;
  return &r;
}

void TweenStore::Schedule(std::uint32_t slot) {
  Record& r = _records[slot];
  r.queued = true;
  auto& queue = r.realTime ? _dueReal : _dueGame;
  // Counted from creation on the tween's own clock, so a tween queued one step later loses no
  // time.
  double at = (r.realTime ? r.createdReal : r.createdGame) + r.delay;
  queue.push_back({at, slot, r.generation, r.schedule});
  // std::greater turns the standard max-heap round, so that the earliest entry is at the front.
  std::push_heap(queue.begin(), queue.end(), std::greater<>{});
}

void TweenStore::Reschedule(std::uint32_t slot) {
  Record& r = _records[slot];
  if (r.state != State::Waiting || !r.queued) return;  // a fresh one is queued at the next step
  // The old entry stays in its queue and is dropped when it comes up, as its schedule number no
  // longer matches; taking it out of the heap would need a search.
  ++r.schedule;
  Schedule(slot);
}

bool TweenStore::Nest(std::uint32_t slot) {
  Record& r = _records[slot];
  if (r.state != State::Waiting) return false;
  // This also keeps a tween that is not queued yet out of the queues, as Step queues only waiting
  // ones.
  r.state = State::Nested;  // its queue entries go stale
  return true;
}

void TweenStore::StartDue(std::vector<Due>& queue, double clock, float delta) {
  while (!queue.empty() && queue.front().at <= clock) {
    std::pop_heap(queue.begin(), queue.end(), std::greater<>{});
    Due due = queue.back();
    queue.pop_back();
    Record* r = Find(due.slot, due.generation);
    // Drops entries that no longer count: the tween ended, joined a sequence or was rescheduled
    // after the entry was made.
    if (r == nullptr || r->state != State::Waiting || r->schedule != due.schedule) continue;
    if (r->OwnerGone()) {
      Kill(due.slot);
      continue;
    }
    r->state = State::Running;
    // The running pass adds this frame's delta: what is left is the time since the start.
    r->elapsed = (clock - due.at) - delta;
    _running.push_back({due.slot, due.generation});
  }
}

void TweenStore::Step(float deltaTime, float unscaledDeltaTime) {
  // A nested step would compact _running while the outer one walks it, and release records whose
  // callbacks still run.
  if (_stepping) {
    Debug::LogError("Tweens stepped again from inside their own step: ignored");
    return;
  }
  _stepping = true;
  _gameClock += deltaTime;
  _realClock += unscaledDeltaTime;
  for (const Live& fresh : _fresh) {
    Record* r = Find(fresh.slot, fresh.generation);
    if (r != nullptr && r->state == State::Waiting && !r->queued) Schedule(fresh.slot);
  }
  _fresh.clear();
  // Runs before the running pass, so that a tween due in this frame also writes its first value in
  // it.
  StartDue(_dueGame, _gameClock, deltaTime);
  StartDue(_dueReal, _realClock, unscaledDeltaTime);

  std::size_t count = _running.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Live live = _running[i];
    Record* r = Find(live.slot, live.generation);
    if (r == nullptr || r->state != State::Running) continue;
    if (r->OwnerGone()) {
      Kill(live.slot);
      continue;
    }
    r->elapsed += r->realTime ? unscaledDeltaTime : deltaTime;
    bool done = Advance(live.slot);
    // Has to come before `done` is used: Complete on a record that was cancelled would call its
    // completion callback.
    if (Find(live.slot, live.generation) == nullptr) continue;  // a callback ended it
    if (done) {
      Complete(live.slot);
      continue;
    }
    // Survivors move to the front in their old order. kept never passes i, so no entry is
    // overwritten before it is read.
    _running[kept++] = live;
  }
  // Anything that joined during the pass keeps its place after the survivors.
  for (std::size_t i = count; i < _running.size(); ++i) _running[kept++] = _running[i];
  _running.resize(kept);

  // Cleared before the releases: if destroying a callback's captures cancels another tween, that
  // one is released directly and _dead does not grow while it is walked.
  _stepping = false;
  for (std::uint32_t slot : _dead) Release(slot);
  _dead.clear();
}

void TweenStore::Begin(Record& r) {
  switch (r.kind) {
    case Kind::Value:
      // With a given start value the getter is left alone.
      if (!r.hasFrom && r.get) r.from = r.get();
      break;
    case Kind::LocalMove:
      r.from = Vector4(r.transform->localPosition(), 0.f);
      break;
    case Kind::Move:
      r.from = Vector4(r.transform->position(), 0.f);
      break;
    case Kind::Rotate:
      r.from = Vector4(r.transform->eulerAngles(), 0.f);
      break;
    case Kind::LocalRotate:
      r.from = Vector4(r.transform->localEulerAngles(), 0.f);
      break;
    case Kind::Scale:
      r.from = Vector4(r.transform->localScale(), 0.f);
      break;
    case Kind::Bezier:
    case Kind::Sequence:
      break;
  }
}

void TweenStore::Write(Record& r, float eased) {
  // The start callback or a getter may have destroyed the owner, and with it the transform.
  if (r.OwnerGone()) return;
  // eased may lie outside 0..1, which carries the value past its ends: from 0 to 10 at 1.1 gives
  // 11. Paths use eased directly instead.
  Vector4 value = r.from + (r.to - r.from) * eased;
  switch (r.kind) {
    case Kind::Value:
      if (r.set) r.set(value);
      break;
    case Kind::LocalMove:
      r.transform->SetLocalPosition(Xyz(value));
      break;
    case Kind::Move:
      r.transform->SetPosition(Xyz(value));
      break;
    case Kind::Rotate:
      r.transform->SetEulerAngles(Xyz(value));
      break;
    case Kind::LocalRotate:
      r.transform->SetLocalEulerAngles(Xyz(value));
      break;
    case Kind::Scale:
      r.transform->SetLocalScale(Xyz(value));
      break;
    case Kind::Bezier: {
      Vector3 point = BezierPointAt(r.points, r.lengths, eased);
      if (r.local)
        r.transform->SetLocalPosition(point);
      else
        r.transform->SetPosition(point);
      break;
    }
    case Kind::Sequence:
      break;
  }
}

// Returns true when the last play is over, leaving it to the caller to complete the tween; false
// can also mean that it ended on the way. The value follows from the total elapsed time, so a long
// frame may skip whole plays without error building up.
bool TweenStore::Advance(std::uint32_t slot) {
  Record& r = _records[slot];
  if (r.kind == Kind::Sequence) return AdvanceSequence(slot);
  std::uint32_t generation = r.generation;
  if (!r.started) {
    r.started = true;
    Begin(r);
    if (r.onStart) CallOutOfPlace(r.onStart);
    // Kill raises the generation, so a difference means the callback cancelled this tween.
    if (r.generation != generation) return false;
    if (r.OwnerGone()) {
      Kill(slot);
      return false;
    }
  }
  bool done = false;
  double position = 1.0;  // within the current play
  double play = 0.0;
  double duration = r.duration;
  // Elapsed time can be just below 0 from rounding in StartDue.
  double elapsed = std::max(0.0, r.elapsed);
  if (duration <= 0.0) {
    done = true;
    // Ends on the last play, so that an even number of ping-pong plays finishes at the start
    // value, as it would with a duration.
    play = r.loops > 0 ? r.loops - 1 : 0;
  } else if (r.loops > 0 && elapsed >= duration * r.loops) {
    done = true;
    play = r.loops - 1;
  } else {
    play = std::floor(elapsed / duration);
    position = std::clamp((elapsed - play * duration) / duration, 0.0, 1.0);
  }
  // Odd plays run backwards. With a duration of 0.5 and 0.8 elapsed, play is 1 and position 0.6,
  // so progress is 0.4.
  bool back = r.loopType == LoopType::PingPong && std::fmod(play, 2.0) == 1.0;
  auto progress = static_cast<float>(back ? 1.0 - position : position);
  Write(r, Ease(r.ease, progress));
  if (r.onUpdate) {
    CallOutOfPlace(r.onUpdate, progress);
    if (r.generation != generation) return false;
  }
  return done;
}

// Gives each part its own time from the sequence's clock, so the clock choice of a nested tween
// plays no part.
bool TweenStore::AdvanceSequence(std::uint32_t slot) {
  Record& s = _records[slot];
  std::uint32_t generation = s.generation;
  if (!s.started) {
    s.started = true;
    if (s.onStart) CallOutOfPlace(s.onStart);
    if (s.generation != generation) return false;
  }
  double t = std::max(0.0, s.elapsed);
  bool allDone = true;
  // Callbacks may add parts (the vector may move) or end the sequence: parts are read by index.
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    if (s.parts[i].done) continue;
    double local = t - s.parts[i].start;
    // Not reached yet, so the sequence can't be over whatever the other parts say.
    if (local < 0.0) {
      allDone = false;
      continue;
    }
    if (s.parts[i].callback) {
      // Moved out and marked done before the call, because the callback may add parts and so move
      // the vector that holds it.
      std::function<void()> callback = std::move(s.parts[i].callback);
      s.parts[i].callback = nullptr;
      s.parts[i].done = true;
      callback();
      if (s.generation != generation) return false;
      continue;
    }
    std::uint32_t childSlot = s.parts[i].slot;
    std::uint32_t childGeneration = s.parts[i].generation;
    Record* child = Find(childSlot, childGeneration);
    // A part cancelled by itself counts as done, so it doesn't hold the sequence up.
    if (child == nullptr || child->state != State::Nested) {
      s.parts[i].done = true;
      continue;
    }
    if (child->OwnerGone()) {
      s.parts[i].done = true;
      Kill(childSlot);
      continue;
    }
    // Set outright rather than added to, which gives a part the time that has passed since its
    // start even when a long frame jumps over that start.
    child->elapsed = local;
    bool done = Advance(childSlot);
    if (s.generation != generation) return false;
    if (Find(childSlot, childGeneration) == nullptr) {
      s.parts[i].done = true;
      continue;
    }
    if (done) {
      s.parts[i].done = true;
      Complete(childSlot);
      if (s.generation != generation) return false;
    } else {
      allDone = false;
    }
  }
  if (s.onUpdate) {
    CallOutOfPlace(s.onUpdate, s.length > 0.0 ? static_cast<float>(std::min(1.0, t / s.length)) : 1.f);
    if (s.generation != generation) return false;
  }
  // The length matters too: an interval at the end has no part of its own.
  return allDone && t >= s.length;
}

void TweenStore::Complete(std::uint32_t slot) {
  Record& r = _records[slot];
  std::function<void()> callback = std::move(r.onComplete);
  r.onComplete = nullptr;
  bool ownerGone = r.OwnerGone();
  // Killed before the callback runs, so that the handle already reads as invalid inside it and the
  // owner no longer counts as tweening because of this tween.
  Kill(slot);
  if (callback && !ownerGone) callback();
}

void TweenStore::Kill(std::uint32_t slot) {
  Record& r = _records[slot];
  if (r.state == State::Free || r.state == State::Dead) return;
  r.state = State::Dead;
  // At once cuts off handles and the entries in the queues, the running list and the parts of
  // sequences, which all carry the old number.
  ++r.generation;
  --_live;
  if (r.kind == Kind::Sequence) {
    for (const SequencePart& part : r.parts) {
      if (part.callback) continue;
      // Nested tweens have no schedule of their own, so without this they would stay in the store
      // for good.
      if (Record* child = Find(part.slot, part.generation); child != nullptr && child->state == State::Nested) {
        Kill(part.slot);
      }
    }
  }
  // During a step a callback of this record may be running: it is released after the step.
  if (_stepping)
    _dead.push_back(slot);
  else
    Release(slot);
}

void TweenStore::Release(std::uint32_t slot) {
  Record& r = _records[slot];
  std::uint32_t generation = r.generation;
  r = Record{};
  // The generation outlives the reset; starting again from the default could make an old handle
  // match a new tween.
  r.generation = generation;
  _free.push_back(slot);
}

void TweenStore::CancelOwnedBy(const Object* owner) {
  if (owner == nullptr) return;
  // Compares handles rather than object pointers, so a new object at a destroyed owner's address
  // doesn't match.
  const detail::ObjectHandle* handle = owner->handle().get();
  for (std::uint32_t slot = 0; slot < _records.size(); ++slot) {
    Record& r = _records[slot];
    if (r.state == State::Free || r.state == State::Dead) continue;
    // Nested tweens count as well, and a sequence of this owner takes its parts along whoever owns
    // them. The state test above skips parts already ended that way.
    if (r.owned && r.owner.get() == handle) Kill(slot);
  }
}

bool TweenStore::IsTweening(const Object* owner) const {
  if (owner == nullptr) return false;
  const detail::ObjectHandle* handle = owner->handle().get();
  for (const Record& r : _records) {
    if (r.state == State::Free || r.state == State::Dead) continue;
    // True for a nested tween too, even while its sequence has not reached it.
    if (r.owned && r.owner.get() == handle) return true;
  }
  return false;
}

}  // namespace engine::tween_detail
