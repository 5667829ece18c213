#pragma once
// Components: the behaviour attached to a game object, with the engine's callbacks.
//
// Lifecycle of one component (main thread only):
//   Awake      once, when its object is first active in the hierarchy (even if disabled)
//   OnEnable   each time it becomes enabled while its object is active in the hierarchy
//   Start      once, before its first Update, at the start of the next frame's update phase
//   FixedUpdate / Update / LateUpdate   every frame while enabled and active (see Engine.h)
//   OnDisable  each time it stops being enabled-and-active, and before OnDestroy
//   OnDestroy  once, when destroyed, if Awake ran
// Routines run by a component stop when its object is deactivated or destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class Routine;
class ObjectRemap;

namespace detail {
struct Lifecycle;
struct RoutineState;
class RoutineScheduler;
class World;

enum Phase : std::uint8_t { kFixedUpdate = 0, kUpdate = 1, kLateUpdate = 2, kPhaseCount = 3 };
}  // namespace detail

// Identifies one running routine of a component, for StopRoutine.
struct RoutineHandle {
  int id = 0;
  explicit operator bool() const { return id != 0; }
};

class Component : public Object {
 public:
  Component();
  // A copy is a new, unattached component with the same enabled flag; the engine's own
  // bookkeeping is never copied (object templates are cloned through this).
  Component(const Component& other);
  ~Component() override;

  GameObject* gameObject() const { return _gameObject; }
  Transform* transform() const { return _transform; }
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  bool enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return _enabledCalled; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  // Starts a frame-stepped routine owned by this component; it runs at once up to its first wait.
  // Refused (with an error line) while the object is inactive.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  // Engine callbacks. Public so that the engine can tell which ones a class defines and skip
  // the others; override the ones you need.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  // After an object template is cloned: point references to objects of the template at
  // their counterparts in the clone (`map.Remap(_field)`).
  virtual void RemapReferences(const ObjectRemap& /*map*/) {}

 private:
  friend class GameObject;
  friend struct detail::Lifecycle;
  friend class detail::RoutineScheduler;
  friend class detail::World;

  using Cloner = std::unique_ptr<Component> (*)(const Component&);

  // Read by the per-frame passes: on the object's first cache line, after its handle.
  GameObject* _gameObject = nullptr;
  Transform* _transform = nullptr;  // its object's, kept beside it: per-frame code reads it often
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _enabledCalled = false;  // OnEnable ran and OnDisable has not
  bool _inStartQueue = false;
  bool _destroyQueued = false;
  bool _destroyed = false;
  std::uint8_t _phaseMask = 0;  // which per-frame callbacks the class defines
  Cloner _cloner = nullptr;
  int _slot[detail::kPhaseCount] = {-1, -1, -1};  // index in the engine's per-frame lists
  std::vector<detail::RoutineState*> _routines;
};

namespace detail {
// Lookups of a class that many objects do not hold and that hot paths look for (per frame, per
// hit: the damage receiver above a collider, the colliders below a body) may skip those objects
// without a cast on any of their components. A class asks for it with
//   static constexpr bool kIndexedLookup = true;
// and each object then remembers, the first time it is asked, whether it holds one; adding or
// destroying one of its components makes it forget. Up to 64 classes are indexed; any more are
// looked up as any other class.
template <class T>
concept IndexedLookup = requires {
  requires T::kIndexedLookup;
};
std::uint64_t NextLookupKindBit();
// The bit of T in each object's index; 0 when the index is full.
template <class T>
std::uint64_t LookupKindBit() {
  static const std::uint64_t bit = NextLookupKindBit();
  return bit;
}
}  // namespace detail

namespace detail {
// Which per-frame callbacks T defines, decided at compile time. A callback that cannot be
// named from here (declared private) counts as defined, so it is never skipped wrongly.
template <class T>
constexpr std::uint8_t PhaseMaskOf() {
  std::uint8_t mask = 0;
  if constexpr (requires { &T::FixedUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) mask |= 1u << kFixedUpdate;
  } else {
    mask |= 1u << kFixedUpdate;
  }
  if constexpr (requires { &T::Update; }) {
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= 1u << kUpdate;
  } else {
    mask |= 1u << kUpdate;
  }
  if constexpr (requires { &T::LateUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) mask |= 1u << kLateUpdate;
  } else {
    mask |= 1u << kLateUpdate;
  }
  return mask;
}
}  // namespace detail

}  // namespace engine
