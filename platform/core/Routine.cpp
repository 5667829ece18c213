/*
 * Runs coroutines on behalf of components. Awaiting a wait type records its condition with the
 * scheduler and suspends; RunFrame or RunFixedStep later finds the condition met and resumes the
 * routine. Nested routines share the state of the outermost one, whose `leaf` names the frame to
 * resume. Kill ends a routine but leaves its slot marked Done, so that slots stay valid during a
 * pass, and Compact removes such slots at the end of one.
 */
#include "platform/core/Routine.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/FrameProbe.h"
#include "platform/core/GameObject.h"

namespace engine {

namespace {
// The wait is recorded while the routine is still running; the SimpleWait returned then suspends
// it unconditionally.
detail::SimpleWait Wait(detail::RoutinePromise& promise, detail::WaitKind kind, double until = 0.0,
                        std::function<bool()> predicate = nullptr) {
  detail::RoutineScheduler::Current().BeginWait(*promise.state, kind, until, std::move(predicate));
  return detail::SimpleWait{};
}
}  // namespace

detail::SimpleWait detail::RoutinePromise::await_transform(WaitForSeconds wait) {
  // Stored as an absolute time: 0.5 seconds awaited at time 10 ends on the first checked frame at
  // 10.5 or later.
  return Wait(*this, detail::WaitKind::Seconds, static_cast<double>(Time::time()) + wait.seconds);
}

detail::SimpleWait detail::RoutinePromise::await_transform(WaitForSecondsRealtime wait) {
  return Wait(*this, detail::WaitKind::Realtime, Time::realtimeSinceStartup() + wait.seconds);
}

detail::SimpleWait detail::RoutinePromise::await_transform(NextFrame) { return Wait(*this, detail::WaitKind::Frame); }

detail::SimpleWait detail::RoutinePromise::await_transform(WaitForFixedUpdate) {
  return Wait(*this, detail::WaitKind::Fixed);
}

detail::SimpleWait detail::RoutinePromise::await_transform(WaitUntil wait) {
  return Wait(*this, detail::WaitKind::Until, 0.0, std::move(wait.predicate));
}

detail::SimpleWait detail::RoutinePromise::await_transform(WaitWhile wait) {
  return Wait(*this, detail::WaitKind::While, 0.0, std::move(wait.predicate));
}

// Starts the child at once, in the same frame, by returning its handle. The shared state must be
// set first, because the child's own waits register through it.
std::coroutine_handle<> detail::NestedWait::await_suspend(std::coroutine_handle<RoutinePromise> parent) noexcept {
  auto& childPromise = child.handle().promise();
  childPromise.state = parent.promise().state;
  childPromise.parent = parent;
  childPromise.state->leaf = child.handle();
  return child.handle();
}

std::coroutine_handle<> detail::RoutinePromise::FinalAwaiter::await_suspend(
    std::coroutine_handle<RoutinePromise> self) noexcept {
  RoutinePromise& p = self.promise();
  detail::RoutineState* s = p.state;
  // A finished child hands control straight to its parent without costing a frame. After an
  // exception `finished` is already set, so the parent is not resumed.
  if (p.parent && !s->finished) {
    s->leaf = p.parent;
    return p.parent;
  }
  s->finished = true;
  // Returns control to Resume, which sees `finished` and destroys the frames.
  return std::noop_coroutine();
}

void detail::RoutinePromise::unhandled_exception() {
  Debug::LogException(std::current_exception(), state != nullptr ? state->owner : nullptr);
  // Ends the whole routine, nested callers included.
  if (state != nullptr) state->finished = true;
}

namespace detail {

namespace {
RoutineScheduler* g_current = nullptr;
}

RoutineScheduler::RoutineScheduler() { g_current = this; }

RoutineScheduler::~RoutineScheduler() {
  // Comes first, so that destructors run by the dying frames can still reach the scheduler through
  // `g_current`.
  Clear();
  if (g_current == this) g_current = nullptr;
}

RoutineScheduler& RoutineScheduler::Current() {
  if (g_current == nullptr) throw std::logic_error("no engine is running: routines need an engine::Engine");
  return *g_current;
}

std::size_t RoutineScheduler::count() const {
  return static_cast<std::size_t>(
      std::count_if(_states.begin(), _states.end(), [](auto& s) { return s->root && !s->finished; }));
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
  // Ownership passes here from the Routine, so the refusal below has to destroy the frame itself.
  Routine::Handle handle = routine.release();
  if (!handle) return {};
  if (!owner.gameObject()->activeInHierarchy() || owner._destroyed) {
    Debug::LogError(
        Format("Routine couldn't be started because the game object '{0}' is inactive!", owner.gameObject()->name()),
        &owner);
    handle.destroy();
    return {};
  }
  auto state = std::make_unique<RoutineState>();
  RoutineState& s = *state;
  s.id = _nextId++;
  s.owner = &owner;
  s.root = handle;
  s.leaf = handle;
  s.slot = _states.size();
  // Needed before the first Resume, since a wait reads the state through the promise. States are
  // held by pointer, so `&s` survives growth of the list.
  handle.promise().state = &s;
  _states.push_back(std::move(state));
  _waits.emplace_back();
  s.ownerSlot = owner._routines.size();
  owner._routines.push_back(&s);
  Resume(s);
  // Readable even if the routine ended inside Resume: Kill leaves the state in the list until
  // Compact.
  return RoutineHandle{s.id};
}

// Stamps the wait with the current frame and fixed step so that it can't end in the pass that
// began it: a wait begun in frame 7 is first checked in frame 8.
void RoutineScheduler::BeginWait(RoutineState& s, WaitKind kind, double until, std::function<bool()> predicate) {
  _waits[s.slot] = RoutineWait{until, Time::frameCount(), kind};
  s.waitFixedStep = _fixedSteps;
  s.predicate = std::move(predicate);
  if (kind == WaitKind::Fixed) _fixedWaiters.push_back(s.slot);
}

void RoutineScheduler::Resume(RoutineState& s) {
  s.running = true;
  // Hides the routine from both scans while it runs; its next wait sets a new kind.
  _waits[s.slot].kind = WaitKind::None;
  if (s.owner != nullptr) {
    ProbeScope probe(*s.owner);
    s.leaf.resume();
  } else {
    s.leaf.resume();
  }
  // Must be cleared before the Kill below, which would otherwise only put the stop off again.
  s.running = false;
  if (s.finished || s.stopRequested) Kill(s);
}

// Repeated calls are harmless, as an ended routine has no root.
void RoutineScheduler::Kill(RoutineState& s) {
  if (!s.root) return;
  if (s.running || _asking == &s) {
    // Destroying a running frame is not possible; it ends at its next wait. A predicate that
    // stops its own routine lives in that frame: the routine ends once the predicate returns.
    s.stopRequested = true;
    return;
  }
  Detach(s);
  // Emptied before the destroy, whose destructors may call back into the scheduler; a nested Kill
  // then returns at once.
  auto root = std::exchange(s.root, {});
  s.leaf = {};
  s.finished = true;
  s.predicate = nullptr;
  _waits[s.slot].kind = WaitKind::Done;
  ++_gone;
  root.destroy();  // nested routines are destroyed with the frames that await them
}

// Removes in constant time by moving the last entry into the gap: detaching A from [A, B, C]
// leaves [C, B], and C's `ownerSlot` becomes 0.
void RoutineScheduler::Detach(RoutineState& s) {
  if (s.owner == nullptr) return;
  auto& list = s.owner->_routines;
  if (s.ownerSlot < list.size() && list[s.ownerSlot] == &s) {
    list[s.ownerSlot] = list.back();
    list[s.ownerSlot]->ownerSlot = s.ownerSlot;
    list.pop_back();
  }
  s.owner = nullptr;
}

void RoutineScheduler::Stop(Component& owner, RoutineHandle handle) {
  for (RoutineState* s : owner._routines) {
    if (s->id == handle.id) {
      Kill(*s);
      // Kill may have changed the list being walked, so the loop can't go on.
      return;
    }
  }
}

void RoutineScheduler::StopAll(Component& owner) {
  // A copy, because each Kill can remove an entry from the owner's list.
  auto states = owner._routines;
  for (RoutineState* s : states) Kill(*s);
}

void RoutineScheduler::RunFrame() {
  int frame = Time::frameCount();
  double gameTime = Time::time();
  double realtime = Time::realtimeSinceStartup();
  // Routines started during the pass wait for the next one.
  std::size_t n = _waits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A copy: a predicate or a resumed routine may start others and grow the list.
    const RoutineWait wait = _waits[i];
    // Skips waits begun in this frame, for instance by a routine started during Update.
    if (wait.frame >= frame) continue;
    bool ready = false;
    switch (wait.kind) {
      case WaitKind::Frame:
        ready = true;
        break;
      case WaitKind::Seconds:
        ready = gameTime >= wait.until;
        break;
      case WaitKind::Realtime:
        ready = realtime >= wait.until;
        break;
      case WaitKind::Until:
      case WaitKind::While:
        ready = Ask(*_states[i], wait.kind);
        break;
      default:
        break;
    }
    if (!ready) continue;
    // Looked up again by index, since the predicate may have started routines and grown the list.
    RoutineState& s = *_states[i];
    // The predicate may have stopped this very routine.
    if (s.root && !s.stopRequested && !s.running) Resume(s);
  }
  Compact();
}

// A wait without a predicate is over at its first check. While the predicate runs, `_asking` makes
// Kill put off a stop of this routine; the guard resets it even when the predicate throws.
bool RoutineScheduler::Ask(RoutineState& s, WaitKind kind) {
  if (!s.predicate) return true;
  bool value = false;
  {
    struct Asking {
      RoutineState*& asking;
      ~Asking() { asking = nullptr; }
    } asking{_asking = &s};
    value = s.predicate();
  }
  // The put-off stop is carried out here, now that the predicate has returned and its frame can be
  // destroyed.
  if (s.stopRequested) {
    Kill(s);
    return false;
  }
  return kind == WaitKind::Until ? value : !value;
}

void RoutineScheduler::RunFixedStep() {
  ++_fixedSteps;
  // Only the fixed-step waiters are visited, in start order; those that begin a fixed wait during
  // the pass join the list for the next step.
  _fixedDue.swap(_fixedWaiters);
  _fixedWaiters.clear();
  // Slots follow start order, so sorting restores it, and dropping duplicates keeps a routine from
  // being visited twice in one step.
  std::sort(_fixedDue.begin(), _fixedDue.end());
  _fixedDue.erase(std::unique(_fixedDue.begin(), _fixedDue.end()), _fixedDue.end());
  for (std::size_t slot : _fixedDue) {
    if (_waits[slot].kind != WaitKind::Fixed) continue;  // ended or stopped since
    RoutineState& s = *_states[slot];
    if (!s.root || s.running || s.stopRequested || s.waitFixedStep >= _fixedSteps) {
      // A live waiter that can't be resumed now is queued again, or it would never be visited.
      if (s.root) _fixedWaiters.push_back(slot);
      continue;
    }
    Resume(s);
  }
  _fixedDue.clear();
  Compact();
}

// Closes the gaps in order: with B ended, [A, B, C] becomes [A, C] and C's slot goes from 2 to 1.
// Run it only between passes, because the loops hold slot numbers. With 100 entries, 24 ended ones
// are left alone and 25 trigger the sweep.
void RoutineScheduler::Compact() {
  // Ended routines cost the scan one small entry each, so they are swept out only once they are
  // a quarter of the list: moving the others rewrites their states' slots.
  if (_gone == 0 || _gone * 4 < _states.size()) return;
  std::size_t out = 0;
  // Holds slot numbers that are about to change, so it is rebuilt from the waits that remain.
  _fixedWaiters.clear();
  for (std::size_t i = 0; i < _states.size(); ++i) {
    if (_waits[i].kind == WaitKind::Done) continue;
    if (out != i) {
      _states[out] = std::move(_states[i]);
      _waits[out] = _waits[i];
      _states[out]->slot = out;
    }
    if (_waits[out].kind == WaitKind::Fixed) _fixedWaiters.push_back(out);
    ++out;
  }
  _states.resize(out);
  _waits.resize(out);
  _gone = 0;
}

void RoutineScheduler::Clear() {
  for (auto& s : _states) {
    s->running = false;
    // Also detaches the routine from its owner, whose list holds raw pointers to the states freed
    // below.
    Kill(*s);
  }
  _states.clear();
  _waits.clear();
  _fixedWaiters.clear();
  _gone = 0;
}

}  // namespace detail
// `step` is kept in the coroutine's frame for as long as the routine lives. The wait comes first,
// so the first call falls in a frame after the start; an exception from `step` ends the loop.
Routine EachFrame(std::function<void()> step) {
  while (true) {
    co_await NextFrame{};
    step();
  }
}

}  // namespace engine
