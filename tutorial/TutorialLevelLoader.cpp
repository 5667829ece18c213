/*
 * Turns a match request into a tutorial battle when the player's state calls for one.
 * TryPlayTutorialLvl gathers the scene, the main keys, the catalogue and the config into a
 * Situation, and Choose decides from that alone, touching no global state. The choice then drives
 * the analytics event, the saved key and the start, in that order; a result of false leaves the
 * request to the caller.
 */
#include "tutorial/TutorialLevelLoader.h"

#include <vector>

#include "analytics/Metrica.h"
#include "content/PlayerConfig.h"
#include "flow/MatchmakingStart.h"
#include "platform/core/Debug.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "tutorial/TutorialKeys.h"
#include "ui/MissionView.h"

namespace Tutorial {

namespace {

constexpr const char* kEnteredFirst = "TutorialMPLevel1";
constexpr const char* kEnteredSecond = "TutorialMPLevel2";

// The battle's event: quick play or the map window, or the missing content.
std::string EventFor(int level, bool quickPlay, bool downloaded) {
  const std::string name = "TutorialLevel" + std::to_string(level);
  if (!downloaded) return "GUI." + name + ".DLCIsNotDownloaded";
  return (quickPlay ? "GUI.FastPlay." : "GUI.MapWindow.") + name;
}

// Queues the content of the battle after this one, then asks matchmaking for this one; nobody
// waits for the start.
void StartBattle(MapsConfig& maps, const MapsConfig::LevelInfo& level, const MapsConfig::LevelInfo& next) {
  maps.AddDownloadInQueue(next.Scene);
  engine::Task<void> start = MissionView::Play({level}, false, MatchPlayersGroup::Tutorial);
  (void)start;
}

}  // namespace

// Once the second battle is open the first is no longer offered: asking for the first's game mode
// then gives an empty choice, unless both battles share that mode. While the second is closed,
// quick play or the first's mode leads to the first battle, and another mode to nothing.
TutorialLevelStarter::Choice TutorialLevelStarter::Choose(const Situation& s) {
  if (!s.hasRunner || s.enteredSecond) return {};
  const bool quickPlay = s.gameMode.empty();
  const bool secondWanted = s.secondOpen || (!quickPlay && s.gameMode != s.firstGameMode);
  if (secondWanted) {
    if (!s.secondOpen || !(quickPlay || s.gameMode == s.secondGameMode)) return {};
    // Missing content gives level 0 but still an event, here
    // "GUI.TutorialLevel2.DLCIsNotDownloaded", so it is reported although no battle starts.
    return {s.secondDownloaded ? 2 : 0, EventFor(2, quickPlay, s.secondDownloaded)};
  }
  return {s.firstDownloaded ? 1 : 0, EventFor(1, quickPlay, s.firstDownloaded)};
}

bool TutorialLevelStarter::TryPlayTutorialLvl(const std::string& gameMode) {
  MapsConfig* maps = MapsConfig::Instanse();
  PlayerDataController* player = PlayerDataController::Instanse();
  Situation situation;
  situation.hasRunner = TutorialManager::Instance() != nullptr;
  situation.enteredSecond = player->TutorialMainState.Value().Contains(kEnteredSecond);
  // Checked before the catalogue, so that a scene without a runner, or a player past the second
  // battle, causes no warning about missing maps.
  if (!situation.hasRunner || situation.enteredSecond) return false;
  if (maps == nullptr) {
    engine::Debug::LogWarning("No maps catalogue: no tutorial battle to start");
    return false;
  }
  const MapsConfig::LevelInfo& first = maps->SystemScenes.Tutorial1;
  const MapsConfig::LevelInfo& second = maps->SystemScenes.Tutorial2;
  const PlayerConfig* config = PlayerConfig::instanse();
  situation.secondOpen = config != nullptr && config->MissionIsAvaliable(second);
  situation.gameMode = gameMode;
  situation.firstGameMode = first.GameMode;
  situation.secondGameMode = second.GameMode;
  situation.firstDownloaded = maps->DLCIsDownloaded(first.Scene);
  situation.secondDownloaded = maps->DLCIsDownloaded(second.Scene);

  const Choice choice = Choose(situation);
  if (!choice.event.empty()) Metrica::ReportEvent(choice.event);
  if (choice.level == 0) return false;
  player->TutorialMainState.MutableValue().Add(choice.level == 1 ? kEnteredFirst : kEnteredSecond);
  player->TutorialMainState.Invoke();
  SaveTutorialKeys();
  if (choice.level == 1) {
    StartBattle(*maps, first, second);
  } else {
    StartBattle(*maps, second, maps->SystemScenes.TutorialMP);
  }
  return true;
}

void TutorialLevelStarter::Install() { TutorialLevelLoader::Play = &TutorialLevelStarter::TryPlayTutorialLvl; }

}  // namespace Tutorial
