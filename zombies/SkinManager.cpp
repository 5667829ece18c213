#include "zombies/SkinManager.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Singleton.h"
#include "zombies/AbstractSkin.h"

SkinManager* SkinManager::Instanse() {
  return engine::Singleton<SkinManager>::Get({.onCreated = [](SkinManager& registry) { registry.Build(); }});
}

const std::map<std::string, engine::Ref<AbstractSkin>, std::less<>>& SkinManager::AllUnitSkins() {
  return Instanse()->_allUnitSkins;
}

void SkinManager::Build() {
  for (AbstractSkin* skin : engine::Resources::LoadAll<AbstractSkin>("Skins")) {
    const std::string& skinName = skin->gameObject()->name();
    // Two skins of one name cannot be told apart on the wire: the first (by path) stays.
    if (!_allUnitSkins.emplace(skinName, skin).second) {
      engine::Debug::LogError(engine::Format("Two skins are named {0}: the second is left out", skinName), this);
    }
  }
}
