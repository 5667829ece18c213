/*
 * Creates the two holders when the singleton is made, moves objects between them and searches the
 * queues for an object already waiting. The queues alone decide what is pooled; the holders only
 * give objects a parent, so a missing holder does not stop an object from being queued or handed
 * out.
 */
#include "foundations/ObjectsPool.h"

#include "platform/core/Singleton.h"

ObjectsPool* ObjectsPool::Instance() {
  engine::SingletonOptions<ObjectsPool> options;
  options.onCreated = &ObjectsPool::OnCreated;
  return engine::Singleton<ObjectsPool>::Get(options);
}

void ObjectsPool::Init() {
  _poolTransform = engine::GameObject::Create("Pool", transform())->transform();
  _activeTransform = engine::GameObject::Create("Active", transform())->transform();
}

void ObjectsPool::MoveUnder(engine::Component& obj, const engine::Ref<engine::Transform>& holder,
                            const char* holderName) {
  engine::Transform* parent = holder.get();
  if (parent == nullptr) {
    // Moving it to the scene root instead would hide the fault; it stays where it is.
    engine::Debug::LogError(
        engine::Format("ObjectsPool has no '{0}' holder; '{1}' keeps its parent", holderName, obj.gameObject()->name()),
        this);
    return;
  }
  obj.transform()->SetParent(parent);
}

// Looks through the queues of all types, since an object returned as one type could come back
// under its base type; the cost grows with the number of objects waiting.
bool ObjectsPool::IsPooled(const engine::Component* obj) const {
  for (const auto& [type, queue] : _pool) {
    for (const auto& ref : queue) {
      if (ref.get() == obj) return true;
    }
  }
  return false;
}
