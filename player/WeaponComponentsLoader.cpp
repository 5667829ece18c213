/*
 * Supplies a weapon model with its visual parts on demand: the first request clones the template
 * under this object, zeroes the clone's local rotation and gives its whole hierarchy the model's
 * layer. Later requests return the stored clone. Enabling the component makes the same request.
 */
#include "player/WeaponComponentsLoader.h"

#include "platform/core/Debug.h"

::WeaponComponents* WeaponComponentsLoader::WeaponComponents() {
  if (::WeaponComponents* existing = _weaponComponents.get()) return existing;
  ::WeaponComponents* prefab = Prefab.get();
  // Nothing is stored on failure, so a later call tries again and logs the error again.
  if (prefab == nullptr) {
    engine::Debug::LogError("Prefab is null", this);
    return nullptr;
  }
  ::WeaponComponents* instance = engine::Instantiate(prefab, transform());
  if (instance == nullptr) return nullptr;
  _weaponComponents = instance;
  instance->transform()->SetLocalEulerAngles(engine::Vector3(0.f, 0.f, 0.f));
  SetLayerRecursively(instance->gameObject(), gameObject()->layer());
  return instance;
}

void WeaponComponentsLoader::SetLayerRecursively(engine::GameObject* object, int layer) {
  if (object == nullptr) return;
  std::vector<engine::Transform*> stack{object->transform()};
  // The order of the walk doesn't matter, since each object gets the same layer.
  while (!stack.empty()) {
    engine::Transform* current = stack.back();
    stack.pop_back();
    current->gameObject()->SetLayer(layer);
    for (engine::Transform* child : current->children()) stack.push_back(child);
  }
}

void WeaponComponentsLoader::OnEnable() { WeaponComponents(); }

void WeaponComponentsLoader::OnValidate() {
  if (!Prefab) engine::Debug::LogError("Prefab is null", this);
}

void WeaponComponentsLoader::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Prefab);
  map.Remap(_weaponComponents);
}
