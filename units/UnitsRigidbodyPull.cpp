/*
 * Reuses frozen capsule bodies, oldest first, and builds a new one only when no live one is
 * parked. Neither handing out nor taking back sets a pose, so the caller must place the object it
 * gets.
 */
#include "units/UnitsRigidbodyPull.h"

#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

UnitsRigidbodyPull* UnitsRigidbodyPull::Instanse() { return engine::Singleton<UnitsRigidbodyPull>::Get(); }

engine::Transform* UnitsRigidbodyPull::GetRigidbodyObject() {
  while (!_queue.empty()) {
    engine::Ref<engine::Transform> oldest = _queue.front();
    _queue.pop_front();
    if (!oldest) continue;  // destroyed while parked
    oldest->gameObject()->SetActive(true);
    return oldest.get();
  }
  engine::GameObject* made = engine::GameObject::Create("RigidbodyObject", transform());
  made->SetLayer(kLayer);
  auto* capsule = made->AddComponent<engine::CapsuleCollider>();
  capsule->SetRadius(1.f);
  capsule->SetHeight(2.f);
  // A capsule 2 high centred at height 1 spans 0 to 2, which puts the object's origin at its foot.
  capsule->SetCenter({0.f, 1.f, 0.f});
  auto* body = made->AddComponent<engine::Rigidbody>();
  body->SetMass(0.5f);
  body->SetConstraints(engine::RigidbodyConstraints::kFreezeAll);
  return made->transform();
}

void UnitsRigidbodyPull::ReturnRigidbodyObject(engine::Transform* oldObject) {
  if (oldObject == nullptr) return;
  _queue.emplace_back(oldObject);
  oldObject->gameObject()->SetActive(false);
}
