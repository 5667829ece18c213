#pragma once
// Game objects: a named node of the scene hierarchy that owns its components, and the engine's
// object functions (create, find, clone, destroy).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Debug.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/core/TypeName.h"

namespace engine {

class Scene;

class GameObject final : public Object {
 public:
  // A new active object at the root of the scene being loaded, else of the active scene.
  static GameObject* Create(std::string name = "New Game Object");
  // A new object under `parent` (a child of a template is part of the template).
  static GameObject* Create(std::string name, Transform* parent);
  // A new object template: never live, never receives callbacks; it is cloned with
  // Instantiate. Templates live for the whole process unless destroyed with DestroyImmediate.
  static GameObject* CreateTemplate(std::string name);
  // The first active object of that name in the loaded scenes (depth first), or null.
  static GameObject* Find(std::string_view name);

  ~GameObject() override;

  Transform* transform() const { return _transform; }
  const std::string& tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return _tag == tag; }
  int layer() const { return _layer; }
  void SetLayer(int layer) {
    if (layer != _layer) _layerChanges.fetch_add(1, std::memory_order_relaxed);
    _layer = layer;
  }
  // Goes up at every change of any object's layer, so that a reader of many layers skips them.
  static std::uint64_t layerChanges() { return _layerChanges.load(std::memory_order_relaxed); }

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);
  bool isTemplate() const { return _isTemplate; }
  // The scene this object is in; null for templates.
  Scene* scene() const { return _scene; }

  template <class T, class... Args>
  requires std::is_base_of_v<Component, T> T* AddComponent(Args&&... args);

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
  template <class T>
  std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

 private:
  friend struct detail::Lifecycle;
  friend class detail::World;
  friend class Transform;
  explicit GameObject(std::string name);

  Component* Attach(std::unique_ptr<Component> component, std::uint8_t phaseMask, Component::Cloner cloner);
  template <class T, class Visit>
  void ForEachInChildren(bool includeInactive, Visit&& visit) const;
  // The first live component of type T, by a cast on each.
  template <class T>
  T* FirstOfType() const;
  // False when the object certainly holds no component of T (an indexed class whose absence is
  // known); true when it may.
  template <class T>
  bool MayHold() const;
  // A component came or went: what the index knew of this object is forgotten.
  void ComponentsChanged() { _kindsKnown = 0; }

  // What per-frame code reads of an object (its transform, layer, active flags) sits on its first
  // cache line, the lookups' index and components on the next, the rest after.
  Transform* _transform = nullptr;
  int _layer = 0;
  static inline std::atomic<std::uint64_t> _layerChanges{0};
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _isTemplate = false;
  bool _destroyQueued = false;
  bool _destroyed = false;
  Scene* _scene = nullptr;
  // Per indexed class (detail::LookupKindBit): whether this object's holding one is known, and
  // whether it does.
  mutable std::uint64_t _kindsKnown = 0;
  mutable std::uint64_t _kindsHeld = 0;
  std::vector<std::unique_ptr<Component>> _components;
  std::size_t _storeIndex = 0;
  std::string _tag = "Untagged";
};

// Maps objects of a cloned template to their counterparts in the clone.
class ObjectRemap {
 public:
  template <class T>
  void Remap(Ref<T>& ref) const {
    T* target = ref.get();
    if (target == nullptr) return;
    auto it = _map.find(dynamic_cast<const Object*>(target));
    if (it != _map.end()) ref = Ref<T>(dynamic_cast<T*>(it->second));
  }
  template <class T>
  void Remap(T*& pointer) const {
    if (pointer == nullptr) return;
    auto it = _map.find(dynamic_cast<const Object*>(pointer));
    if (it != _map.end()) pointer = dynamic_cast<T*>(it->second);
  }
  void Add(const Object* original, Object* copy) { _map[original] = copy; }

 private:
  std::unordered_map<const Object*, Object*> _map;
};

// Destroys a game object (with its children) or a component at the end of the frame, or
// after `delaySeconds` of game time.
void Destroy(Object* object, float delaySeconds = 0.f);
template <class T>
void Destroy(const Ref<T>& ref, float delaySeconds = 0.f) {
  Destroy(dynamic_cast<Object*>(ref.get()), delaySeconds);
}
// Destroys at once: OnDisable and OnDestroy run now and handles read as null afterwards.
// Never call it on the object whose callback is running.
void DestroyImmediate(Object* object);

// Clones an object (a template or a live object) with its components and children. The clone
// is named "<name>(Clone)", put at the root of the active scene or under `parent`, and is live
// (Awake, OnEnable) at once when active. Components that can be neither copied nor default
// constructed are left out, with an error line. Given a component, the whole object is cloned
// and the clone's copy of that component returned; one that can't be copied is refused (an
// error line, null, and no clone).
GameObject* Instantiate(const GameObject* original);
GameObject* Instantiate(const GameObject* original, Transform* parent, bool instantiateInWorldSpace = false);
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, Transform* parent = nullptr);
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, const Vector3& position,
                                                        const Quaternion& rotation, Transform* parent = nullptr);

// Keeps a root object (or the root of a component's object) alive across scene loads.
void DontDestroyOnLoad(Object* object);

// Every component of type T (a class or an interface) in the loaded scenes, in hierarchy order.
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);
template <class T>
T* FindObjectOfType(bool includeInactive = false);

namespace detail {
// Walks every live game object of the loaded scenes, roots in scene order, depth first.
void ForEachLiveObject(const std::function<bool(GameObject&)>& visit);
// Clones the object of `original` and returns the clone's copy of `original`; null (logged, and
// nothing cloned) when `original` itself can't be copied.
Component* InstantiateComponent(const Component* original, Transform* parent, const Vector3* position,
                                const Quaternion* rotation);
}  // namespace detail

// ---------------------------------------------------------------------------------------------

template <class T, class... Args>
requires std::is_base_of_v<Component, T> T* GameObject::AddComponent(Args&&... args) {
  static_assert(!std::is_same_v<T, Transform>, "every game object has exactly one Transform");
  Component::Cloner cloner;
  if constexpr (std::is_copy_constructible_v<T>) {
    cloner = [](const Component& c) -> std::unique_ptr<Component> {
      return std::make_unique<T>(static_cast<const T&>(c));
    };
  } else if constexpr (std::is_default_constructible_v<T>) {
    cloner = [](const Component&) -> std::unique_ptr<Component> { return std::make_unique<T>(); };
  } else {
    cloner = nullptr;
  }
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = component.get();
  Attach(std::move(component), detail::PhaseMaskOf<T>(), cloner);
  return raw;
}

template <class T>
T* GameObject::FirstOfType() const {
  for (const auto& c : _components) {
    if (auto* typed = dynamic_cast<T*>(c.get()); typed != nullptr && !c->_destroyed) return typed;
  }
  return nullptr;
}

template <class T>
bool GameObject::MayHold() const {
  if constexpr (detail::IndexedLookup<T>) {
    const std::uint64_t bit = detail::LookupKindBit<T>();
    if (bit == 0) return true;
    if ((_kindsKnown & bit) == 0) {
      _kindsKnown |= bit;
      if (FirstOfType<T>() != nullptr) {
        _kindsHeld |= bit;
      } else {
        _kindsHeld &= ~bit;
      }
    }
    return (_kindsHeld & bit) != 0;
  } else {
    return true;
  }
}

template <class T>
T* GameObject::GetComponent() const {
  return MayHold<T>() ? FirstOfType<T>() : nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> result;
  if (!MayHold<T>()) return result;
  for (const auto& c : _components) {
    if (auto* typed = dynamic_cast<T*>(c.get()); typed != nullptr && !c->_destroyed) result.push_back(typed);
  }
  return result;
}

template <class T, class Visit>
void GameObject::ForEachInChildren(bool includeInactive, Visit&& visit) const {
  // Pre-order walk with an explicit stack: children in sibling order after their parent.
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* go = stack.back();
    stack.pop_back();
    bool visible = go->_isTemplate ? go->_activeSelf : go->_activeInHierarchy;
    if (!includeInactive && !visible) continue;
    if (go->MayHold<T>()) {
      for (const auto& c : go->_components) {
        if (auto* typed = dynamic_cast<T*>(c.get()); typed != nullptr && !c->_destroyed) {
          if (!visit(typed)) return;
        }
      }
    }
    const auto& children = go->_transform->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back((*it)->gameObject());
  }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* result = nullptr;
  ForEachInChildren<T>(includeInactive, [&](T* found) {
    result = found;
    return false;
  });
  return result;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> result;
  ForEachInChildren<T>(includeInactive, [&](T* found) {
    result.push_back(found);
    return true;
  });
  return result;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const Transform* t = _transform; t != nullptr; t = t->parent()) {
    const GameObject* go = t->gameObject();
    if (!includeInactive && !go->_activeInHierarchy && !go->_isTemplate) continue;
    if (T* found = go->GetComponent<T>()) return found;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInParent(bool includeInactive) const {
  std::vector<T*> result;
  for (const Transform* t = _transform; t != nullptr; t = t->parent()) {
    const GameObject* go = t->gameObject();
    if (!includeInactive && !go->_activeInHierarchy && !go->_isTemplate) continue;
    for (T* found : go->GetComponents<T>()) result.push_back(found);
  }
  return result;
}

template <class T>
T* Component::GetComponent() const {
  return _gameObject->GetComponent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
  return _gameObject->GetComponents<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return _gameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return _gameObject->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return _gameObject->GetComponentInParent<T>(includeInactive);
}

template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, Transform* parent) {
  return dynamic_cast<T*>(detail::InstantiateComponent(original, parent, nullptr, nullptr));
}

template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, const Vector3& position,
                                                        const Quaternion& rotation, Transform* parent) {
  return dynamic_cast<T*>(detail::InstantiateComponent(original, parent, &position, &rotation));
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
  std::vector<T*> result;
  detail::ForEachLiveObject([&](GameObject& go) {
    if (!includeInactive && !go.activeInHierarchy()) return true;
    for (T* found : go.GetComponents<T>()) result.push_back(found);
    return true;
  });
  return result;
}

template <class T>
T* FindObjectOfType(bool includeInactive) {
  T* result = nullptr;
  detail::ForEachLiveObject([&](GameObject& go) {
    if (!includeInactive && !go.activeInHierarchy()) return true;
    result = go.GetComponent<T>();
    return result == nullptr;
  });
  return result;
}

}  // namespace engine
