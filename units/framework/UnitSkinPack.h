#pragma once
// Skins a scene holds for units whose own skin list lacks them; looked up before downloaded
// content. One pack per scene (a second one removes itself); a pack marked to survive scene
// loads drops the skins that went with the old scene.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace UniUnit {

class UnitSkin;

class UnitSkinPack : public engine::Component {
 public:
  std::vector<engine::Ref<UnitSkin>> Skins;
  bool IsDontDestroyOnLoad = false;

  // The live pack, else the first in the scene, else a new empty one on "[UnitSkinPack]".
  static UnitSkinPack* Instanse();

  void Awake() override;
  void OnDestroy() override;

 private:
  void DropDestroyedSkins();

  int _sceneChangedSubscription = 0;
};

}  // namespace UniUnit
