#pragma once
// Configuration asset with the localised display names of scenes and game modes (long and
// short), held by the maps catalogue.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"

class LocalizationHelperAsset : public engine::Object {
 public:
  struct StringPair {
    std::string name;
    std::string localizationKey;
  };
  struct StringPairLongShort {
    std::string name;
    std::string localizationKeyLong;
    std::string localizationKeyShort;
  };

  std::vector<StringPair> scenesList;
  std::vector<StringPairLongShort> gameModesList;

  // The scene's display name; an unlisted scene logs an error and shows its own name.
  std::string GetSceneLocalization(std::string_view sceneName) const;
  // The game mode's short or long name; an unlisted mode opens an error box, logs and returns
  // the mode followed by "<ERROR>".
  std::string GetGameModeLocalization(std::string_view gameMode, bool shortName) const;
};
