#pragma once
// Skin assets of the skin-template enemies (resource folder "Skins"). A skin names the unit
// template a new unit is made from and carries the look its body is dressed in; the asset's
// object name is the skin's name.

#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Material.h"

class UnitV1;
class SimpleMeshUnit;
class SkinnedMeshUnit;

class AbstractSkin : public engine::Component {
 public:
  // A copy of the unit template at the pose, its skin name set to this skin's name; not yet
  // spawned on the network. Null (logged) when the skin has no template.
  virtual UnitV1* CreateUnit(engine::Vector3 position, engine::Quaternion rotation) = 0;

  // Registers the reader of ".unitskin" files (again after Resources::Clear).
  static void RegisterFileLoader();
};

class SimpleMeshSkin : public AbstractSkin {
 public:
  UnitV1* CreateUnit(engine::Vector3 position, engine::Quaternion rotation) override;

  engine::Ref<SimpleMeshUnit> Unit;
};

class SkinnedMeshSkin : public AbstractSkin {
 public:
  UnitV1* CreateUnit(engine::Vector3 position, engine::Quaternion rotation) override;

  engine::Ref<SkinnedMeshUnit> Unit;
  std::string SkinnedMeshName;  // the object of the body's skinned mesh to show
  std::shared_ptr<engine::Material> Material;
};
