#pragma once
// On a weapon model: clones the model's visual-parts template (WeaponComponents) under itself the
// first time they are needed.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "player/WeaponComponents.h"

class WeaponComponentsLoader : public engine::Component {
 public:
  // The template of the visual parts.
  engine::Ref<::WeaponComponents> Prefab;
  // The clone, made once.
  engine::Ref<::WeaponComponents> _weaponComponents;

  // The visual parts, cloned on first access; null (with the error "Prefab is null") when there
  // is no template.
  ::WeaponComponents* WeaponComponents();

  // Sets the layer of `object` and of all its children, active or not; null is ignored.
  static void SetLayerRecursively(engine::GameObject* object, int layer);

  void OnEnable() override;
  // Logs "Prefab is null" for a loader without a template (what the editor's check said).
  void OnValidate();
  void RemapReferences(const engine::ObjectRemap& map) override;
};
