/*
 * Applies enabled-state changes and passes routine requests to the current scheduler. SetEnabled
 * stores the flag first and runs callbacks only for a live object.
 */
#include "platform/core/Component.h"

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/detail/Lifecycle.h"

namespace engine {

std::uint64_t detail::NextLookupKindBit() {
  static int used = 0;
  // The first 64 calls return 1, 2, 4 and so on up to the top bit; a shift by 64 would be
  // undefined.
  if (used == 64) return 0;
  return std::uint64_t{1} << used++;
}

Component::Component() = default;

Component::Component(const Component& other) : Object(other), _enabled(other._enabled) {}

Component::~Component() {
  // Routines outlive nothing they belong to; a scheduler still holding one forgets its owner.
  for (detail::RoutineState* s : _routines) {
    // Clearing the owner keeps the scheduler from following a pointer to this destroyed component.
    s->owner = nullptr;
    s->stopRequested = true;
  }
}

const std::string& Component::tag() const { return _gameObject->tag(); }
bool Component::CompareTag(std::string_view tag) const { return _gameObject->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled || dynamic_cast<Transform*>(this) != nullptr) return;
  _enabled = enabled;
  if (_destroyed || _gameObject == nullptr || !detail::Lifecycle::IsLive(*_gameObject)) return;
  if (enabled) {
    if (!_awoken) {
      _awoken = true;
      Awake();
    }
    // Both flags are read again because Awake may itself have called SetEnabled.
    if (_enabled && !_enabledCalled) detail::Lifecycle::Enable(*this);
  } else {
    detail::Lifecycle::Disable(*this);
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return detail::RoutineScheduler::Current().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
  if (!handle || _routines.empty()) return;
  detail::RoutineScheduler::Current().Stop(*this, handle);
}

void Component::StopAllRoutines() {
  if (_routines.empty()) return;
  detail::RoutineScheduler::Current().StopAll(*this);
}

}  // namespace engine
