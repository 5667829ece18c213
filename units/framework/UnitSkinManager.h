#pragma once
// Finds skin templates that a unit's own skin list lacks: in the scene's skin pack first, then
// among the skins already taken from downloaded content, then in the content bundle named
// "<skin name in lower case>.skin", whose asset "<skin name>.skin" is the template. One manager
// per scene; it does not survive scene loads. Main thread only.
//
//   engine::GameObject* skin = UnitSkinManager::Instanse()->GetSkinTemplateFromOneDLC(name);

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"

namespace UniUnit {

class UnitSkin;

class UnitSkinManager : public engine::Component {
 public:
  // The live manager, else the first in the scene, else a new one on "[UnitSkinManager]".
  static UnitSkinManager* Instanse();

  // The template, or null with the error "Skin {name} not found".
  engine::GameObject* GetSkinTemplateFromOneDLC(std::string_view skinName);

  // The bundle and the asset a skin of that name comes from.
  static std::string BundleName(std::string_view skinName);
  static std::string AssetName(std::string_view skinName);

  // Makes the skin's component and the renderers known to content bundles ("UnitSkin",
  // "MeshRenderer", "SkinnedMeshRenderer"). Called before a skin bundle's template is made.
  static void RegisterContentTypes();

  const std::vector<engine::Ref<UnitSkin>>& loadedSkins() const { return _skins; }

  // Becomes the unit skin lists' lookup of downloaded skins (the scene's manager answers).
  void Awake() override;

 private:
  std::vector<engine::Ref<UnitSkin>> _skins;  // taken from downloaded content
};

}  // namespace UniUnit
