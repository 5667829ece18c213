/*
 * Turns internal names of scenes and game modes into display text in two steps: an exact,
 * case-sensitive search of the asset's own lists gives a localisation key, and the localisation
 * service gives the text for that key. A name that is not listed still yields a string built from
 * the name itself, so callers have something to show.
 */
#include "content/LocalizationHelperAsset.h"

#include <algorithm>

#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "seams/AbstractUIManager.h"

std::string LocalizationHelperAsset::GetSceneLocalization(std::string_view sceneName) const {
  // The first entry with the name wins, so a later duplicate has no effect.
  auto it =
      std::find_if(scenesList.begin(), scenesList.end(), [&](const StringPair& p) { return p.name == sceneName; });
  if (it == scenesList.end()) {
    engine::Debug::LogError(engine::Format("GetSceneLocalization error scene {0}", sceneName), this);
    return std::string(sceneName);
  }
  return Localization::Instanse()->Item(it->localizationKey);
}

std::string LocalizationHelperAsset::GetGameModeLocalization(std::string_view gameMode, bool shortName) const {
  auto it = std::find_if(gameModesList.begin(), gameModesList.end(),
                         [&](const StringPairLongShort& p) { return p.name == gameMode; });
  if (it != gameModesList.end()) {
    return Localization::Instanse()->Item(shortName ? it->localizationKeyShort : it->localizationKeyLong);
  }
  // Shown, not awaited: the name is needed now.
  AbstractUIManager::OneButtonDialog("Error", engine::Format("Invalid gameMode {0}", gameMode), "๏̯͡๏﴿");
  engine::Debug::LogError(engine::Format("GetGameModeLocalization error gameMode {0}", gameMode), this);
  return engine::Format("{0}<ERROR>", gameMode);
}
