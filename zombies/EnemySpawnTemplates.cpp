/*
 * Walks the loaded unit types and gathers the bodies they are spawned from, through the skins for
 * one kind of type and directly from the prefab for the other.
 */
#include "zombies/EnemySpawnTemplates.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "units/UnitType.h"
#include "zombies/AbstractSkin.h"
#include "zombies/LinkUnitType.h"
#include "zombies/SkinUnit.h"
#include "zombies/UnitTypeV1.h"

namespace {

// AbstractSkin offers no access to its template, so the kind is found by cast. A further skin
// class needs its own branch here, or its body is left out of the list.
engine::GameObject* BodyOf(const AbstractSkin& skin) {
  if (auto* simple = dynamic_cast<const SimpleMeshSkin*>(&skin))
    return simple->Unit ? simple->Unit->gameObject() : nullptr;
  if (auto* skinned = dynamic_cast<const SkinnedMeshSkin*>(&skin))
    return skinned->Unit ? skinned->Unit->gameObject() : nullptr;
  return nullptr;
}

}  // namespace

std::vector<engine::GameObject*> EnemySpawnTemplates() {
  std::vector<engine::GameObject*> templates;
  // Two skins that share one unit template give a single entry, at the place of the first.
  auto add = [&templates](engine::GameObject* made) {
    if (made != nullptr && std::find(templates.begin(), templates.end(), made) == templates.end())
      templates.push_back(made);
  };
  for (UnitType* type : engine::Resources::LoadAll<UnitType>("Zombies")) {
    if (auto* skinned = dynamic_cast<UnitTypeV1*>(type)) {
      for (const engine::Ref<AbstractSkin>& skin : skinned->Skins)
        if (skin) add(BodyOf(*skin));
    } else if (auto* linked = dynamic_cast<LinkUnitType*>(type)) {
      add(linked->_unitPrefab.get());
    }
  }
  return templates;
}
