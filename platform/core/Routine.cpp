#include "platform/core/Routine.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace engine {

namespace {
detail::SimpleWait Wait(detail::RoutinePromise& promise, detail::WaitKind kind) {
  detail::RoutineState* s = promise.state;
  s->wait = kind;
  s->waitFrame = Time::frameCount();
  s->waitFixedStep = detail::RoutineScheduler::Current().fixedStepCount();
  s->predicate = nullptr;
  return detail::SimpleWait{};
}
}  // namespace

detail::SimpleWait detail::RoutinePromise::await_transform(WaitForSeconds wait) {
  auto w = Wait(*this, detail::WaitKind::Seconds);
  state->until = static_cast<double>(Time::time()) + wait.seconds;
  return w;
}

detail::SimpleWait detail::RoutinePromise::await_transform(WaitForSecondsRealtime wait) {
  auto w = Wait(*this, detail::WaitKind::Realtime);
  state->until = Time::realtimeSinceStartup() + wait.seconds;
  return w;
}

detail::SimpleWait detail::RoutinePromise::await_transform(NextFrame) { return Wait(*this, detail::WaitKind::Frame); }

detail::SimpleWait detail::RoutinePromise::await_transform(WaitForFixedUpdate) {
  return Wait(*this, detail::WaitKind::Fixed);
}

detail::SimpleWait detail::RoutinePromise::await_transform(WaitUntil wait) {
  auto w = Wait(*this, detail::WaitKind::Until);
  state->predicate = std::move(wait.predicate);
  return w;
}

detail::SimpleWait detail::RoutinePromise::await_transform(WaitWhile wait) {
  auto w = Wait(*this, detail::WaitKind::While);
  state->predicate = std::move(wait.predicate);
  return w;
}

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
  if (p.parent && !s->finished) {
    s->leaf = p.parent;
    return p.parent;
  }
  s->finished = true;
  s->wait = detail::WaitKind::Done;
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
  handle.promise().state = &s;
  _states.push_back(std::move(state));
  s.ownerSlot = owner._routines.size();
  owner._routines.push_back(&s);
  Resume(s);
  return RoutineHandle{s.id};
}

void RoutineScheduler::Resume(RoutineState& s) {
  s.running = true;
  s.wait = WaitKind::None;
  s.leaf.resume();
  s.running = false;
  if (s.finished || s.stopRequested) Kill(s);
}

void RoutineScheduler::Kill(RoutineState& s) {
  if (!s.root) return;
  if (s.running) {
    // Destroying a running frame is not possible; it ends at its next wait.
    s.stopRequested = true;
    return;
  }
  Detach(s);
  auto root = std::exchange(s.root, {});
  s.leaf = {};
  s.finished = true;
  _dirty = true;
  root.destroy();  // nested routines are destroyed with the frames that await them
}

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
      return;
    }
  }
}

void RoutineScheduler::StopAll(Component& owner) {
  auto states = owner._routines;
  for (RoutineState* s : states) Kill(*s);
}

void RoutineScheduler::RunFrame() {
  int frame = Time::frameCount();
  double gameTime = Time::time();
  double realtime = Time::realtimeSinceStartup();
  std::size_t n = _states.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState& s = *_states[i];
    if (!s.root || s.finished || s.running || s.waitFrame >= frame) continue;
    bool ready = false;
    switch (s.wait) {
      case WaitKind::Frame:
        ready = true;
        break;
      case WaitKind::Seconds:
        ready = gameTime >= s.until;
        break;
      case WaitKind::Realtime:
        ready = realtime >= s.until;
        break;
      case WaitKind::Until:
        ready = !s.predicate || s.predicate();
        break;
      case WaitKind::While:
        ready = !s.predicate || !s.predicate();
        break;
      default:
        break;
    }
    // The predicate may have stopped this very routine.
    if (ready && s.root && !s.stopRequested) Resume(s);
  }
  Compact();
}

void RoutineScheduler::RunFixedStep() {
  ++_fixedSteps;
  std::size_t n = _states.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState& s = *_states[i];
    if (!s.root || s.finished || s.running || s.wait != WaitKind::Fixed || s.waitFixedStep >= _fixedSteps) continue;
    Resume(s);
  }
  Compact();
}

void RoutineScheduler::Compact() {
  if (!_dirty) return;
  std::erase_if(_states, [](const std::unique_ptr<RoutineState>& s) { return !s->root && !s->running; });
  _dirty = false;
}

void RoutineScheduler::Clear() {
  for (auto& s : _states) {
    s->running = false;
    Kill(*s);
  }
  _states.clear();
}

}  // namespace detail
Routine EachFrame(std::function<void()> step) {
  while (true) {
    co_await NextFrame{};
    step();
  }
}

}  // namespace engine
