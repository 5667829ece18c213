/*
 * Keeps a single skin pack and, when it is set to outlive its scene, clears references to
 * destroyed skins at each change of the active scene.
 */
#include "units/framework/UnitSkinPack.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Singleton.h"
#include "units/framework/UnitSkin.h"

namespace UniUnit {

UnitSkinPack* UnitSkinPack::Instanse() { return engine::Singleton<UnitSkinPack>::Get(); }

void UnitSkinPack::Awake() {
  // A duplicate leaves before it subscribes, so its id stays 0 and OnDestroy removes nothing.
  if (Instanse() != this) {
    engine::Destroy(gameObject());
    return;
  }
  if (IsDontDestroyOnLoad) {
    engine::DontDestroyOnLoad(gameObject());
    _sceneChangedSubscription = engine::SceneManager::activeSceneChanged() +=
        [this](engine::Scene*, engine::Scene*) { DropDestroyedSkins(); };
  }
}

void UnitSkinPack::OnDestroy() {
  // The handler captures this, so it must not outlive the pack.
  if (_sceneChangedSubscription != 0) engine::SceneManager::activeSceneChanged().Remove(_sceneChangedSubscription);
  _sceneChangedSubscription = 0;
}

void UnitSkinPack::DropDestroyedSkins() {
  std::erase_if(Skins, [](const engine::Ref<UnitSkin>& skin) { return !skin; });
}

}  // namespace UniUnit
