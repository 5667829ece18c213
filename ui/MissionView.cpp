/*
 * Runs a mission card and the start of a level through matchmaking. The card's Start sets up its
 * look and click, Update keeps the label in step with the downloads, and a click goes through
 * LoadLogged to Load, which picks Play or the offline level. Play orders the candidate levels,
 * pings the service and asks it for a match; then it either loads the level from the reply or
 * shows a box that leads to the first level offline. VornhelmNetworkManager::MatchAddress is
 * shared by these paths, so it is cleared or set before a level is loaded.
 */
#include "ui/MissionView.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "flow/LoadScene.h"
#include "foundations/Localization.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Debug.h"
#include "platform/ui/Button.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

using engine::Debug;
using engine::Format;
using engine::Task;

namespace {

// Play opens the overlay under the first key and may replace its message with the joined or
// created text; the last two belong to the box shown after a failure.
constexpr const char* kOverlayKey = "DialogWindows.MatchmakingStartGame.Header";
constexpr const char* kJoinedKey = "DialogWindows.MatchmakingStartGame.Joined";
constexpr const char* kCreatedKey = "DialogWindows.MatchmakingStartGame.Creted";
constexpr const char* kFailedDialog = "MatchmakingSingleStartGame";
constexpr const char* kFailedMessageKey = "DialogWindows.MatchmakingSingleStartGame.Message";

// The overlay goes with the start, however the start ends.
struct OverlayGuard {
  engine::Ref<ILoadingWindow> overlay;
  // Runs on each way out of Play, early returns and exceptions included. The guard must not be
  // copied, as each copy would dispose the same overlay.
  ~OverlayGuard() {
    if (overlay) overlay->Dispose();
  }
};

// A mission without content has nothing to wait for.
int DownloadProgress(const std::vector<std::string>& content, bool autoStartDownloading, bool ignoreError) {
  if (content.empty()) return 100;
  DLCManager* manager = DLCManagerSingleton::Instanse();
  return manager != nullptr ? manager->GetDownloadedProgressDLC(content, autoStartDownloading, ignoreError) : 0;
}

// The offline level after a failed start; without matchmaking there are no credentials, only
// the address to clear.
void PlayOffline(const MapsConfig::LevelInfo& level) {
  // The level is captured by value because the service receives the function and may call it after
  // this one has returned.
  auto play = [level] { LoadScene::SinglePlay(level); };
  if (MatchmakingStart* service = MatchmakingStart::Service) {
    service->PlayOfflineAfterFailedStart(play);
    return;
  }
  // Cleared before play, so the offline level does not start with the address of an earlier match.
  VornhelmNetworkManager::MatchAddress.reset();
  play();
}

}  // namespace

// Puts variety first: levels of the last played mode are dropped, and those on the last played
// scene go to the back. After "Boss" on A, the list A Boss, A Samples, B Boss, B Supplies becomes
// B Supplies, A Samples.
std::vector<MapsConfig::LevelInfo> MissionView::OrderLevels(std::vector<MapsConfig::LevelInfo> missions,
                                                            const std::string& lastScene,
                                                            const std::string& lastGameMode) {
  if (missions.size() < 2) return missions;
  std::vector<MapsConfig::LevelInfo> others;
  std::copy_if(missions.begin(), missions.end(), std::back_inserter(others),
               [&](const MapsConfig::LevelInfo& level) { return level.GameMode != lastGameMode; });
  // If every level has the last mode, dropping them would leave nothing to play, so the whole list
  // is returned in its given order.
  if (others.empty()) return missions;
  // Stable, so the caller's order is kept within both groups.
  std::stable_partition(others.begin(), others.end(),
                        [&](const MapsConfig::LevelInfo& level) { return level.Scene != lastScene; });
  return others;
}

Task<void> MissionView::Play(std::vector<MapsConfig::LevelInfo> missions, bool allowConnectionToAnyMatch,
                             MatchPlayersGroup playersGroup) {
  // Declared first so that it outlives all the waiting below; the overlay stays up until the
  // coroutine ends.
  OverlayGuard guard{AbstractUIManager::LoadingWindow(kOverlayKey)};
  if (missions.empty()) {
    Debug::LogError("MissionView: a mission start without a level starts nothing");
    co_return;
  }
  std::vector<MapsConfig::LevelInfo> levels =
      OrderLevels(std::move(missions), LoadScene::LastScenePlayed(), LoadScene::LastGameModePlayed());

  MatchmakingStart* service = MatchmakingStart::Service;
  MatchmakingStart::Reply reply;
  if (service == nullptr) {
    Debug::LogError("MissionView: no matchmaking in this build");
    // The failures before the request only fill in Result and rely on Success being false in a
    // fresh Reply; they all meet in the failure branch below.
    reply.Result = "ServerNotFound";
  } else {
    Task<bool> ping = service->Ping();
    bool answered = co_await ping;
    if (!answered) {
      Debug::LogWarning("MissionView: Timeout error");
      reply.Result = "TimeoutException";
    } else {
      PlayerDataController* player = PlayerDataController::Instanse();
      MatchmakingStart::Request request{
          .ClientName = player != nullptr ? player->DisplayName() : std::string(),
          .AllowConnectionToAnyMatch = allowConnectionToAnyMatch,
          .PlayersGroup = static_cast<std::uint64_t>(playersGroup),
          .Levels = levels,
      };
      // The service may have gone while the ping ran.
      service = MatchmakingStart::Service;
      if (service == nullptr) {
        reply.Result = "ServerNotFound";
      } else {
        Task<MatchmakingStart::Reply> start = service->StartGame(std::move(request));
        reply = co_await start;
      }
    }
  }

  if (!reply.Success) {
    // The preferred level after ordering, copied into the button's callback because the box can be
    // answered after this coroutine has ended.
    const MapsConfig::LevelInfo first = levels.front();
    Task<OneButtonDialogRef> shown =
        AbstractUIManager::OneButtonDialog(DialogLocalization(kFailedDialog), [first] { PlayOffline(first); });
    OneButtonDialogRef box = co_await shown;
    // The box may not have come up; then there is nothing to fill in and the start simply ends.
    if (box) {
      box->SetMessage(Localization::Instanse()->Item(kFailedMessageKey, "{error}", reply.Result));
      box->SetShowCloseButton(true);
      box->SetShowButton(true);
    }
    co_return;
  }

  // Remembered for the next OrderLevels call. The level comes from the reply, which need not be
  // the first one requested.
  LoadScene::SetLastScenePlayed(reply.Level.Scene);
  LoadScene::SetLastGameModePlayed(reply.Level.GameMode);
  if (guard.overlay) {
    // Joined takes precedence over created; with neither flag the overlay keeps its header text.
    const char* key = reply.JoinedTheMatch ? kJoinedKey : reply.CretedNewMatch ? kCreatedKey : nullptr;
    if (key != nullptr) guard.overlay->SetMessage(Localization::Instanse()->Item(key) + "\n" + reply.Level.Scene);
  }
  // The address and the client-side info have to be in place before Load begins the level.
  VornhelmNetworkManager::MatchAddress = reply.Address;
  if (reply.StoreClientSideInfo) reply.StoreClientSideInfo();
  LoadScene::Load(reply.Level);
}

void MissionView::Start() {
  _name = Mission.LocalName();
  // Sets variants of one mission apart: arrangement "Night", scenario "2" and name "Harbor" give
  // "Night[2]Harbor". Scenario "0" keeps the plain name.
  if (Scenario != "0" && !GameMode.empty() && !Arrangement.empty()) {
    _name = Format("{0}[{1}]{2}", Arrangement, Scenario, _name);
  }
  if (ButtonText) ButtonText->text = _name;

  if (Mission.Relesed) {
    if (SecretIcon) SecretIcon->SetActive(true);
    if (MissionScreenShotImage) {
      MissionScreenShotImage->SetSprite(SceneSprite ? SceneSprite(Mission.Scene) : nullptr);
      MissionScreenShotImage->SetColor(engine::Color(1.f, 1.f, 1.f, 1.f));
    }
    if (auto* button = GetComponent<engine::Button>()) {
      engine::Ref<MissionView> self(this);
      button->onClick.AddListener([self] {
        // An active SecretIcon blocks the click, and Start has just switched it on; a card without
        // that icon reacts at once.
        if (!self || (self->SecretIcon && self->SecretIcon->activeSelf())) return;
        self->LoadLogged();
      });
    }
    if (NotRelesed) NotRelesed->SetActive(false);
    if (Relesed) Relesed->SetActive(true);
  } else {
    if (NotRelesed) NotRelesed->SetActive(true);
    if (Relesed) Relesed->SetActive(false);
    if (NotRelesedName) NotRelesedName->text = _name;
  }

  if (PlayerDataController* player = PlayerDataController::Instanse()) {
    // Runs once now and again on changes, so the mark is right from the start. A scene that is
    // absent or has a count of 0 is not passed.
    player->CompletedMaps.AddListenerAndRun(this, [this](const std::map<std::string, int>& completed) {
      if (!IconPassedLocation) return;
      auto found = completed.find(Mission.Scene);
      IconPassedLocation->SetActive(found != completed.end() && found->second > 0);
    });
  }
}

void MissionView::Update() {
  if (!Mission.Relesed || (SecretIcon && SecretIcon->activeSelf())) return;
  // Only matchmaking missions start their downloads from here; for the others the click does it,
  // in Load. Errors are not ignored, so a failed download can show as -1 in the label.
  _progress = DownloadProgress(Mission.AllNeedDLC(), Mission.UseMatchmaking, false);
  if (!ButtonText) return;
  if (_progress == 100) {
    ButtonText->text = _name;
  } else if (_progress == -1) {
    ButtonText->text = "Download error";
  } else {
    ButtonText->text = Format("{0}[{1}%]", _name, _progress);
  }
}

Task<void> MissionView::Load() {
  // Also starts the missing downloads.
  if (DownloadProgress(Mission.AllNeedDLC(), true, true) != 100) co_return;
  // Both branches start without an old address; Play sets a new one only when the service has
  // given a match.
  VornhelmNetworkManager::MatchAddress.reset();
  MapsConfig::LevelInfo level{
      .Scene = Mission.Scene, .GameMode = GameMode, .Arrangement = Arrangement, .Scenario = Scenario};
  if (Mission.UseMatchmaking) {
    Task<void> play = Play({level}, false, MatchPlayersGroup::All);
    co_await play;
  } else {
    LoadScene::SinglePlay(level);
  }
}

// The click drops the task it gets, so exceptions from Load have to end here, in the log.
Task<void> MissionView::LoadLogged() {
  try {
    Task<void> load = Load();
    co_await load;
  } catch (const std::exception& error) {
    Debug::LogError(Format("MissionView: the mission start failed: {0}", error.what()));
  }
}

void MissionView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(ButtonText);
  map.Remap(MissionScreenShotImage);
  map.Remap(SecretIcon);
  map.Remap(Relesed);
  map.Remap(NotRelesed);
  map.Remap(IconPassedLocation);
  map.Remap(NotRelesedName);
}
