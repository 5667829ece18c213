#pragma once
// A scene-wide pool of reusable components, one first-in first-out queue per type. Pooled
// objects wait under the child "Pool" and the ones handed out are moved under "Active"; the
// pool neither activates nor resets them. It goes away with its scene.
//
//   if (auto* zombie = ObjectsPool::Instance()->TryGetObject<Zombie>()) Respawn(zombie);
//   ObjectsPool::Instance()->ReturnObject<Zombie>(zombie);

#include <deque>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "platform/core/Component.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class ObjectsPool : public engine::Component {
 public:
  // The live pool, or a new one on "[ObjectsPool]".
  static ObjectsPool* Instance();

  // Makes the holders "Pool" and "Active" under this object.
  void Init();

  // The oldest object returned under T (the type named here, not the object's own type), moved
  // under "Active"; null when there is none.
  template <class T>
  requires std::is_base_of_v<engine::Component, T> T* TryGetObject();

  template <class T>
  requires std::is_base_of_v<engine::Component, T>
  void ReturnObject(T* obj);

 private:
  using Queue = std::deque<engine::Ref<engine::Component>>;

  static void OnCreated(ObjectsPool& pool) { pool.Init(); }
  void MoveUnder(engine::Component& obj, const engine::Ref<engine::Transform>& holder, const char* holderName);
  bool IsPooled(const engine::Component* obj) const;

  engine::Ref<engine::Transform> _poolTransform;
  engine::Ref<engine::Transform> _activeTransform;
  std::unordered_map<std::type_index, Queue> _pool;
};

template <class T>
requires std::is_base_of_v<engine::Component, T> T* ObjectsPool::TryGetObject() {
  Queue& queue = _pool[std::type_index(typeid(T))];
  // Objects destroyed while they waited are dropped, never handed out.
  while (!queue.empty()) {
    engine::Component* obj = queue.front().get();
    queue.pop_front();
    if (obj == nullptr) continue;
    MoveUnder(*obj, _activeTransform, "Active");
    return static_cast<T*>(obj);
  }
  return nullptr;
}

template <class T>
requires std::is_base_of_v<engine::Component, T>
void ObjectsPool::ReturnObject(T* obj) {
  if (obj == nullptr) {
    engine::Debug::LogError("ObjectsPool can't take back a null object", this);
    return;
  }
  // A second return would let two callers take the same object.
  if (IsPooled(obj)) {
    engine::Debug::LogError(
        engine::Format("ObjectsPool already holds '{0}'; ignoring the second return", obj->gameObject()->name()), obj);
    return;
  }
  Queue& queue = _pool[std::type_index(typeid(T))];
  MoveUnder(*obj, _poolTransform, "Pool");
  queue.push_back(engine::Ref<engine::Component>(obj));
}
