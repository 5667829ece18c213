/*
 * Answers requests for a skin template by name, trying the scene's pack, then skins loaded
 * earlier, then downloaded content, and stopping at the first match. Awake installs this search as
 * the lookup that unit skin lists use, and a successful load joins the list searched by later
 * calls.
 */
#include "units/framework/UnitSkinManager.h"

#include <algorithm>
#include <cctype>

#include "content/DLCManagerSingleton.h"
#include "platform/content/ContentTypes.h"
#include "platform/core/Debug.h"
#include "platform/core/Singleton.h"
#include "platform/render/MeshRenderer.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitSkinPack.h"

namespace UniUnit {

UnitSkinManager* UnitSkinManager::Instanse() { return engine::Singleton<UnitSkinManager>::Get(); }

std::string UnitSkinManager::BundleName(std::string_view skinName) {
  std::string lower(skinName);
  // The parameter is unsigned char because tolower is undefined for negative values. "Runner"
  // gives "runner.skin", while AssetName keeps the case: "Runner.skin".
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower + ".skin";
}

std::string UnitSkinManager::AssetName(std::string_view skinName) { return std::string(skinName) + ".skin"; }

void UnitSkinManager::RegisterContentTypes() {
  engine::ComponentTypes::Register<UnitSkin>("UnitSkin");
  engine::ComponentTypes::Register<engine::MeshRenderer>("MeshRenderer");
  engine::ComponentTypes::Register<engine::SkinnedMeshRenderer>("SkinnedMeshRenderer");
}

void UnitSkinManager::Awake() {
  // Looks the manager up on each request instead of capturing this, so the installed function
  // holds no pointer to a manager that went with its scene.
  UnitSkinList::SetDownloadedSkinLookup(
      [](std::string_view skinName) { return Instanse()->GetSkinTemplateFromOneDLC(skinName); });
}

namespace {
engine::GameObject* FindIn(const std::vector<engine::Ref<UnitSkin>>& skins, std::string_view skinName) {
  for (const engine::Ref<UnitSkin>& skin : skins) {
    if (skin && skin->skinName == skinName) return skin->gameObject();
  }
  return nullptr;
}
}  // namespace

engine::GameObject* UnitSkinManager::GetSkinTemplateFromOneDLC(std::string_view skinName) {
  if (engine::GameObject* found = FindIn(UnitSkinPack::Instanse()->Skins, skinName)) return found;
  if (engine::GameObject* found = FindIn(_skins, skinName)) return found;

  engine::GameObject* asset = nullptr;
  if (DLCManager* content = DLCManagerSingleton::Instanse()) {
    RegisterContentTypes();
    asset = content->LoadAssetFromActiveDLC<engine::GameObject>(BundleName(skinName), AssetName(skinName));
  }
  UnitSkin* skin = asset != nullptr ? asset->GetComponent<UnitSkin>() : nullptr;
  if (skin == nullptr) {
    // A template without the skin's component can't be built as a skin either.
    engine::Debug::LogError(engine::Format("Skin {0} not found", skinName), this);
    return nullptr;
  }
  // Later calls match the component's own skinName, not the asset name. A failed load is not
  // recorded, so asking for that name again repeats the attempt and the error.
  _skins.emplace_back(skin);
  return asset;
}

}  // namespace UniUnit
