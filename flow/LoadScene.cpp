/*
 * Holds the current selection of scene, scenario, mode and arrangement, and switches scenes
 * according to it. Load closes the network connection, records the selection, clears the old
 * configuration and opens the lobby or the loading scene; ConfigsLoad later fetches the scenario
 * document for what was recorded. The counter _selection ties the two together: each new selection
 * raises it, and a download begun under an older value is thrown away. The server path records its
 * selection and waits for the document before it opens the scene.
 */
#include "flow/LoadScene.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Debug.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Scene.h"

namespace {

constexpr const char* kLastScenePlayedKey = "LastScenePlayed";
constexpr const char* kLastGameModePlayedKey = "LastGameModePlayed";

// The network manager opens levels and the home base through this loader.
class NetworkSceneRoutes final : public VornhelmNetworkManager::SceneLoader {
 public:
  void Load(const MapsConfig::LevelInfo& level) override { LoadScene::Load(level); }
  void LoadBase() override { LoadScene::LoadBase(); }
};

// The network manager keeps a pointer to this object, so it has to live as long as the program.
NetworkSceneRoutes routes;

}  // namespace

void LoadScene::InstallNetworkRoutes() { VornhelmNetworkManager::SceneRoutes = &routes; }

std::string LoadScene::LastScenePlayed() { return engine::PlayerPrefs::GetString(kLastScenePlayedKey); }
void LoadScene::SetLastScenePlayed(const std::string& scene) {
  engine::PlayerPrefs::SetString(kLastScenePlayedKey, scene);
}
std::string LoadScene::LastGameModePlayed() { return engine::PlayerPrefs::GetString(kLastGameModePlayedKey); }
void LoadScene::SetLastGameModePlayed(const std::string& gameMode) {
  engine::PlayerPrefs::SetString(kLastGameModePlayedKey, gameMode);
}

void LoadScene::Load(std::string scene, bool simple, std::string scenario, std::string gamemode,
                     std::string arrangement) {
  if (std::size_t colon = scene.find(':'); colon != std::string::npos) {
    // "scene:scenario[:anything]": further pieces are ignored.
    std::size_t end = scene.find(':', colon + 1);
    // A scenario inside the scene name replaces the argument: "Arena:3:x" gives scene "Arena" and
    // scenario "3", and "Arena:" gives an empty scenario.
    scenario = scene.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    scene.resize(colon);
  }
  PlayerStatistics::LevelLoad(scene, scenario);
  Metrica::ReportEvent(engine::Format("LoadScene.{0}", scene));
  // A connection left open must never stop a load.
  try {
    VornhelmNetworkManager::Close();
  } catch (const std::exception& error) {
    engine::Debug::LogWarning(engine::Format("LoadScene: closing the network connection failed: {0}", error.what()));
  } catch (...) {
    engine::Debug::LogWarning("LoadScene: closing the network connection failed");
  }

  // The moves come after the reports above, which still need the scene and scenario names.
  CurrentScene = std::move(scene);
  CurrentScenario = std::move(scenario);
  CurrentGamemode = std::move(gamemode);
  CurrentArrangement = std::move(arrangement);
  Simple = simple;
  CurrentConfig.reset();
  CurrentGameRules.reset();
  ConfigsIsLoaded = false;
  // Downloads still running for the previous selection see the changed number and do not store
  // their result.
  ++_selection;

  MapsConfig* maps = MapsConfig::Instanse();
  // Only levels pass through the lobby. The base, the start scene and, when there is no maps
  // catalogue, every scene use the loading scene.
  bool level = maps != nullptr && CurrentScene != maps->SystemScenes.LevelBase && CurrentScene != StartScene;
  engine::SceneManager::LoadScene(level ? LobbyScene : LoadingScene, engine::LoadSceneMode::Single);
}

void LoadScene::Load(const MapsConfig::LevelInfo& levelInfo) {
  Load(levelInfo.Scene, false, levelInfo.Scenario, levelInfo.GameMode, levelInfo.Arrangement);
}

void LoadScene::LoadSimple(std::string scene) { Load(std::move(scene), true, "0", {}, {}); }

void LoadScene::LoadBase() {
  // Without a catalogue no mission names the base, so its content counts as present.
  MapsConfig* maps = MapsConfig::Instanse();
  bool downloaded = maps == nullptr || maps->DLCIsDownloaded(BaseScene);
  // When the base's content is missing, the start scene is loaded in its place, by way of the
  // loading scene like any simple load.
  LoadSimple(downloaded ? BaseScene : StartScene);
}

// This opens the first scene directly, without Load: the recorded scene, scenario and
// configuration stay as they are, and the network connection is not closed here.
void LoadScene::LoadStartScene() {
  Simple = false;
  engine::SceneManager::LoadScene(0, engine::LoadSceneMode::Single);
}

void LoadScene::SinglePlay(const MapsConfig::LevelInfo& levelInfo) { Load(levelInfo); }

engine::Task<void> LoadScene::ConfigsLoad(std::function<void()> onDownloadError) {
  // Raised before the download begins, so the flag means that a load was started. CurrentConfig
  // stays null after Load until the document has arrived.
  ConfigsIsLoaded = true;
  // Copies are taken because the static values can change during the await; they are compared with
  // the current ones afterwards.
  unsigned selection = _selection;
  std::string scenario = CurrentScenario;
  std::string gamemode = CurrentGamemode;
  engine::Task<std::shared_ptr<LevelsConfig::LevelConfig>> download =
      LevelsConfig::GetScenario(scenario, std::move(onDownloadError));
  std::shared_ptr<LevelsConfig::LevelConfig> config = co_await download;
  if (config == nullptr) {
    engine::Debug::LogError(engine::Format("LoadScene: no scenario document for \"{0}\"", scenario));
    throw std::runtime_error("no scenario document for \"" + scenario + "\"");
  }
  // The lobby and the level progress both ask; a newer selection, or a scenario or mode that
  // the level replaced meanwhile, must not get this document.
  if (selection != _selection || scenario != CurrentScenario || gamemode != CurrentGamemode) {
    engine::Debug::LogWarning(
        engine::Format("LoadScene: the scenario \"{0}\" arrived after another load; not kept", scenario));
    co_return;
  }
  CurrentConfig = config;
  CurrentGameRules = config->GetGameRules(gamemode);
}

engine::Task<void> LoadScene::LoadServerScene(std::string sceneName, std::string configSceneName,
                                              std::optional<std::string> scenario,
                                              std::optional<std::string> arrangement,
                                              std::optional<std::string> gamemode) {
  // The test precedes every assignment, so a refused scene leaves the current selection untouched.
  if (!engine::SceneManager::IsSceneRegistered(sceneName)) {
    throw std::runtime_error(engine::Format("the scene {0} is not in this build", sceneName));
  }
  // The recorded name is the one for the configuration and may differ from sceneName, which is the
  // scene opened at the end. An option without a value keeps the current setting.
  CurrentScene = std::move(configSceneName);
  if (arrangement) CurrentArrangement = *arrangement;
  if (gamemode) CurrentGamemode = *gamemode;
  if (scenario) CurrentScenario = *scenario;
  ++_selection;
  engine::Task<void> configs = ConfigsLoad([] {});
  // A missing scenario document throws here, and the scene is then not opened.
  co_await configs;
  engine::SceneManager::LoadScene(sceneName);
}
