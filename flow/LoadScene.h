#pragma once
// The client's scene loader and the holder of the current match selection, kept across scene
// loads; the layers below the flow read the same values through MatchSelection.
//
// A load never opens its target itself: a level opens through the lobby scene, whose lobby
// loads it, and the home base and the first scene through the loading scene.
//
//   LoadScene::Load(levelInfo);   // a mission, through "Lobby"
//   LoadScene::LoadBase();        // back to the home base, through "LoadingScene"
//   co_await LoadScene::ConfigsLoad(onError);  // the selection's scenario and rules

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/LevelsConfig.h"
#include "content/MapsConfig.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Task.h"
#include "rules/Arrangement.h"

class LoadScene : public MatchSelection {
 public:
  LoadScene() = delete;

  static constexpr const char* LoadingScene = "LoadingScene";
  static constexpr const char* LobbyScene = "Lobby";
  static constexpr const char* StartScene = "StartScene";  // also the scene of build index 0

  // The scenario document of CurrentScenario and the rules of CurrentGamemode taken from it;
  // empty until ConfigsLoad has them.
  static inline std::shared_ptr<LevelsConfig::LevelConfig> CurrentConfig;
  static inline std::optional<Arrangement::GameRulesConfig> CurrentGameRules;
  // ConfigsLoad has been started for the current selection.
  static inline bool ConfigsIsLoaded = false;
  // The running load is a simple one: the loading scene shows only the scene's own progress.
  static inline bool Simple = false;

  // The player's last matchmaking choices, over local preferences; empty when unset.
  static std::string LastScenePlayed();
  static void SetLastScenePlayed(const std::string& scene);
  static std::string LastGameModePlayed();
  static void SetLastGameModePlayed(const std::string& gameMode);

  // The one load: "scene:scenario" in `scene` overrides `scenario`. Stores the selection,
  // closes the game's network connection and opens the lobby (a level) or the loading scene.
  static void Load(std::string scene, bool simple, std::string scenario, std::string gamemode, std::string arrangement);
  static void Load(const MapsConfig::LevelInfo& levelInfo);
  // Scenario "0", no game mode, no arrangement.
  static void LoadSimple(std::string scene);
  // The home base, or the first scene while the base's content is missing (it downloads it).
  static void LoadBase();
  // Makes this loader the network manager's way to the levels and the home base.
  static void InstallNetworkRoutes();
  // The scene of build index 0 at once; the selection keeps its values.
  static void LoadStartScene();
  // Offline play of one level; whether it runs offline depends on the stored match address.
  static void SinglePlay(const MapsConfig::LevelInfo& levelInfo);

  // Fetches the selection's scenario document (retrying until it arrives, `onDownloadError`
  // once at the first failure) and its rules. Faults when the document cannot be had at all; a
  // document that arrives after the selection changed is dropped (logged).
  static engine::Task<void> ConfigsLoad(std::function<void()> onDownloadError);
  // The dedicated server's load of its level: the selection (a value not given keeps the one
  // before), its scenario and rules (a download error shows nothing on a server), then the scene
  // `sceneName` in place of the current one. Faults, having loaded nothing, when the build has no
  // scene of that name (checked first, before any download) or the scenario can't be had.
  static engine::Task<void> LoadServerScene(std::string sceneName, std::string configSceneName,
                                            std::optional<std::string> scenario, std::optional<std::string> arrangement,
                                            std::optional<std::string> gamemode);

 private:
  // Counts the stores of a selection, so a late scenario document is not taken for a newer one.
  static inline unsigned _selection = 0;
};
