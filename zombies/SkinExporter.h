#pragma once
// Moves skin parts from a donor object onto a skeleton by bone names: a body is dressed from a
// copy of its skin, and a corpse made under a dressed body takes the body's parts over.
//
//   exporter->SkinLoad(skin);          // a copy of `skin` dresses this skeleton
//   corpse->LoadCorpseFromParent();    // a corpse child takes over its body's parts

#include <list>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

class SkinExporter : public engine::Component {
 public:
  SkinExporter() = default;
  // A clone keeps the skeleton (remapped into the clone), not the parts of the original.
  SkinExporter(const SkinExporter& other);

  std::vector<engine::Ref<engine::Transform>> Bones;           // the skeleton to dress
  std::list<engine::Ref<engine::Transform>> CurrentSkinParts;  // the parts carried now
  bool AllCorpseBones = false;                                 // take every transform under this object as the skeleton

  // Takes the skin's scale and dresses this skeleton from a copy of it; nothing without a skin.
  void SkinLoad(const engine::GameObject* skin);
  // Moves the donor's parts onto this skeleton, then destroys the donor.
  void LoadSkinFromDonor(engine::GameObject* donor);
  // This corpse, made under a dressed body, takes over the body's parts.
  void LoadCorpseFromParent();
  // Destroys the parts carried now.
  void ClearSkin();

  void RemapReferences(const engine::ObjectRemap& map) override;
};
