/*
 * Registers a scene builder that captures the shared description instead of the asset, so it can
 * outlive the asset.
 */
#include "platform/content/SceneAsset.h"

#include "platform/core/Scene.h"

namespace engine {

void SceneAsset::RegisterScene(std::string sceneName, int loadFrames) const {
  if (sceneName.empty()) sceneName = name();
  SceneManager::RegisterScene(
      std::move(sceneName), [description = _description](Scene&) { description->Build(); }, loadFrames);
}

}  // namespace engine
