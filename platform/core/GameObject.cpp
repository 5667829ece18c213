/*
 * Creates game objects with their built-in transform, attaches components to them, and turns the
 * public create, clone and destroy calls into work for detail::Lifecycle and detail::World. A new
 * object is first linked to its scene's roots or its parent, and only then passed to
 * Lifecycle::Refresh. Components added later come in through Attach, which wakes them on the spot
 * when the object is live.
 */
#include "platform/core/GameObject.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/detail/Lifecycle.h"
#include "platform/core/detail/World.h"

namespace engine {

namespace detail {

Component* InstantiateComponent(const Component* original, Transform* parent, const Vector3* position,
                                const Quaternion* rotation) {
  // The check comes first because the next line dereferences `original`.
  if (original == nullptr) return nullptr;
  return Lifecycle::Instantiate(*original, parent, position, rotation);
}

void ForEachLiveObject(const std::function<bool(GameObject&)>& visit) { World::Current().ForEachLiveObject(visit); }

}  // namespace detail

// --- GameObject -----------------------------------------------------------------------------

GameObject::GameObject(std::string name) : Object(std::move(name)) {
  // _components owns the transform as its first entry; _transform only borrows it. It is wired by
  // hand rather than through Attach, so no Awake call is made for it here.
  auto transform = std::make_unique<Transform>();
  _transform = transform.get();
  transform->_gameObject = this;
  transform->_transform = _transform;
  transform->SetName(this->name());
  _components.push_back(std::move(transform));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
  detail::World& world = detail::World::Current();
  GameObject* go = world.NewObject(std::move(name), world.SceneForNewObjects());
  go->_scene->_roots.push_back(go);
  detail::Lifecycle::Refresh(*go);
  return go;
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  if (parent == nullptr) return Create(std::move(name));
  GameObject* owner = parent->gameObject();
  GameObject* go;
  // The child follows its parent: a template's child is a template too, and a live parent's child
  // joins the parent's scene, whichever scene is active or loading.
  if (owner->_isTemplate) {
    go = detail::Lifecycle::NewTemplate(std::move(name));
  } else {
    go = detail::World::Current().NewObject(std::move(name), owner->_scene);
  }
  go->_transform->_parent = parent;
  parent->_children.push_back(go->_transform);
  detail::Lifecycle::Refresh(*go);
  return go;
}

GameObject* GameObject::CreateTemplate(std::string name) { return detail::Lifecycle::NewTemplate(std::move(name)); }

GameObject* GameObject::Find(std::string_view name) {
  GameObject* result = nullptr;
  // The visitor returns false to end the walk at the first match.
  detail::ForEachLiveObject([&](GameObject& go) {
    if (go.activeInHierarchy() && go.name() == name) {
      result = &go;
      return false;
    }
    return true;
  });
  return result;
}

void GameObject::SetActive(bool active) { detail::Lifecycle::SetActive(*this, active); }

Component* GameObject::Attach(std::unique_ptr<Component> component, std::uint8_t phaseMask, Component::Cloner cloner) {
  Component* raw = component.get();
  raw->_gameObject = this;
  raw->_transform = _transform;
  raw->_phaseMask = phaseMask;
  raw->_cloner = cloner;
  raw->SetName(name());
  _components.push_back(std::move(component));
  // Must come before Awake: a lookup made there could otherwise rely on an index that still says
  // this object holds no such class.
  ComponentsChanged();
  if (detail::Lifecycle::IsLive(*this)) {
    // Awake may run code that destroys this component, so the handle is tested before `raw` is
    // read again. The other tests cover an Awake that disabled the component, already got it
    // enabled, or took the object out of the live state.
    Ref<Component> alive(raw);
    raw->_awoken = true;
    raw->Awake();
    if (alive && raw->_enabled && !raw->_enabledCalled && detail::Lifecycle::IsLive(*this))
      detail::Lifecycle::Enable(*raw);
  }
  return raw;
}

// --- Object functions ------------------------------------------------------------------------

void Destroy(Object* object, float delaySeconds) {
  if (object == nullptr) return;
  if (auto* go = dynamic_cast<GameObject*>(object); go != nullptr && go->isTemplate()) {
    Debug::LogError("Destroying object templates is not permitted; use DestroyImmediate", go);
    return;
  }
  // A negative delay counts as zero: at time 10, a delay of 3 is due at 13 and a delay of -2 at
  // 10.
  detail::World::Current().QueueDestroy(object, Time::time() + std::max(0.f, delaySeconds));
}

void DestroyImmediate(Object* object) {
  if (object == nullptr) return;
  // The dynamic type picks the overload; an Object of another kind is ignored without a message.
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    detail::Lifecycle::DestroyNow(*go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    detail::Lifecycle::DestroyNow(*c);
  }
}

GameObject* Instantiate(const GameObject* original) {
  return detail::Lifecycle::Instantiate(original, nullptr, nullptr, nullptr, false);
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool instantiateInWorldSpace) {
  return detail::Lifecycle::Instantiate(original, parent, nullptr, nullptr, instantiateInWorldSpace);
}

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  return detail::Lifecycle::Instantiate(original, parent, &position, &rotation, false);
}

void DontDestroyOnLoad(Object* object) {
  GameObject* go = dynamic_cast<GameObject*>(object);
  if (go == nullptr) {
    if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
  }
  // Null ends up here too, since a dynamic_cast of null gives null.
  if (go == nullptr || go->isTemplate()) return;
  if (go->transform()->parent() != nullptr) {
    Debug::LogWarning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.", go);
    return;
  }
  detail::World& world = detail::World::Current();
  SceneManager::MoveGameObjectToScene(go, world.persistentScene.get());
}

}  // namespace engine
