/*
 * Takes the player from application start to the home base or the first tutorial level. Update
 * polls a chain of gates each frame: configuration, map catalogue, then user state. After them it
 * follows the download of the chosen scene's content, and once that is complete and the player is
 * authenticated it starts the load and sets _loading, which stops further polling. UpdateProgress
 * draws the state of whichever gate is holding. The application callbacks report how long the
 * player has been waiting.
 */
#include "flow/StartScene.h"

#include <cmath>

#include "config/HTTPConfigsController.h"
#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "content/MapsConfig.h"
#include "flow/LoadScene.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"
#include "seams/PlayfabController.h"

namespace {

constexpr const char* kArenaCompleted = "TutorialArenaCompleted";
constexpr const char* kMPLevel1 = "TutorialMPLevel1";
constexpr const char* kMPLevel2 = "TutorialMPLevel2";

bool HasTutorialKey(const PlayerDataController& player, const char* key) {
  return player.TutorialMainState.Value().Contains(key);
}

std::string Upper(std::string_view key) { return Localization::ToUpper(Localization::Instanse()->Item(key)); }

}  // namespace

// Counts up to 10 stay exact and larger ones are rounded down to an even number: 10.9 gives 10,
// 13.7 gives 12. Zero and negative times give 0.
int StartScene::ReportedSeconds(float seconds) {
  int whole = seconds > 0.f ? static_cast<int>(seconds) : 0;
  return whole <= 10 ? whole : whole - whole % 2;
}

void StartScene::Start() {
  PlayerDataController* player = PlayerDataController::Instanse();
  // Decides the display for this whole visit: without a loaded user state UpdateProgress shows the
  // bar and detailed text, otherwise only a short text.
  _firstStart = player == nullptr || !player->UserStateIsLoaded();
  _startLoadingTime = engine::Time::time();
  if (ProgressBar) ProgressBar->SetFillAmount(0.f);
  if (!_metricaInit) {
    Metrica::ReportEvent("StartScene.Init");
    _metricaInit = true;
  }
  // The first access makes the configuration loader, which starts its first step; the gates
  // below read its state each frame.
  engine::Task<void> ready = HTTPConfigsController::Instanse()->IsReadyTask();
}

void StartScene::Update() {
  // Once a load has been requested, later frames must not request it again.
  if (_loading) return;
  HTTPConfigsController* configs = HTTPConfigsController::Instanse();
  // Each gate returns until its data is there, and the order matters: the code after the gates
  // uses the catalogue and the player without testing them again. The calls with 0 keep the
  // display moving while a later gate still holds.
  if (configs == nullptr || !configs->IsReady()) return;
  UpdateProgress(0);
  MapsConfig* maps = MapsConfig::Instanse();
  if (maps == nullptr || maps->Chapters.empty()) return;
  UpdateProgress(0);
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr || !player->UserStateIsLoaded()) return;
  UpdateProgress(0);
  // The arena key separates a player who goes to the home base from one who still needs the first
  // tutorial. _loadingBase only selects the parameter name in GetState.
  if (HasTutorialKey(*player, kArenaCompleted)) {
    _loadingBase = true;
    UpdateDownloadProgress(maps->SystemScenes.LevelBase);
  } else {
    UpdateDownloadProgressTutorial();
    _loadingBase = false;
  }
}

void StartScene::UpdateDownloadProgress(const std::string& scene) {
  MapsConfig* maps = MapsConfig::Instanse();
  PlayerDataController* player = PlayerDataController::Instanse();
  if (maps == nullptr || player == nullptr) return;
  int progress = maps->DLCIsDownloadedProgress(scene);  // also starts the missing downloads
  // Both conditions must hold before the scene may open, so complete content still waits for
  // authentication. Update calls again next frame, which makes this a poll.
  if (progress < 100 || !player->Authenticated()) {
    UpdateProgress(progress);
    return;
  }
  // Queues the next tutorial level for later without waiting for it. With neither key, or only the
  // second, that is Tutorial1; with only the first it is Tutorial2; with both, nothing is queued.
  if (!(HasTutorialKey(*player, kMPLevel1) && HasTutorialKey(*player, kMPLevel2))) {
    const MapsConfig::LevelInfo& next =
        HasTutorialKey(*player, kMPLevel1) ? maps->SystemScenes.Tutorial2 : maps->SystemScenes.Tutorial1;
    maps->AddDownloadInQueue(next.Scene);
  }
  UpdateProgress(100);
  _loading = true;
  LoadScene::LoadSimple(scene);
}

void StartScene::UpdateDownloadProgressTutorial() {
  MapsConfig* maps = MapsConfig::Instanse();
  PlayerDataController* player = PlayerDataController::Instanse();
  if (maps == nullptr || player == nullptr) return;
  const MapsConfig::LevelInfo level = maps->SystemScenes.Tutorial0;
  int progress = maps->DLCIsDownloadedProgress(level.Scene);
  if (progress < 100 || !player->Authenticated()) {
    UpdateProgress(progress);
    return;
  }
  // These are queued only once the first tutorial's own content is complete, and the tutorial
  // starts without waiting for them.
  maps->AddDownloadInQueue(maps->SystemScenes.LevelBase);
  maps->AddDownloadInQueue(maps->SystemScenes.Tutorial1.Scene);
  UpdateProgress(100);
  _loading = true;
  // The matchmaking route needs both a mission that asks for it and a callback that has been set;
  // if either is missing, the level opens by the ordinary load.
  const MapsConfig::Mission* mission = maps->FindMission(level.Scene);
  if (mission != nullptr && mission->UseMatchmaking && PlayMatchmakingLevel) {
    PlayMatchmakingLevel(level);  // the lobby opens with the match's address
    return;
  }
  LoadScene::Load(level);  // through the lobby; offline without a match address
}

void StartScene::UpdateProgress(int progress) {
  // On a later visit the bar is left alone. The text is blanked while PlayfabController::IsShowing
  // is true.
  if (!_firstStart) {
    if (ProgressText) {
      ProgressText->text = PlayfabController::IsShowing
                               ? std::string()
                               : engine::Format("{0}...[{1}%]", Upper("System.Updating"), progress);
    }
    return;
  }
  PlayerDataController* player = PlayerDataController::Instanse();
  const int initProgress = player != nullptr ? player->InitProgress.Value() : 0;
  // Initialization weighs one tenth and content nine tenths. With initialization at 100 and
  // content at 50 the sum is 100 + 450 = 550, which is a bar target of 0.55 and a text of 55%.
  const float all = static_cast<float>(initProgress + 9 * progress);  // 0 to 1000
  if (ProgressBar) {
    // Full content fills the bar at once, since the scene may open in the same frame. Otherwise
    // the bar closes only part of the gap: from 0.25 towards 0.55, a frame of 0.02 s adds 0.006.
    float fill = progress == 100 ? 1.f : std::lerp(ProgressBar->fillAmount(), all / 1000.f, engine::Time::deltaTime());
    ProgressBar->SetFillAmount(fill);
  }
  if (!ProgressText) return;
  // A network error takes the place of the progress text, and the initialization progress is shown
  // as its code, telling how far the start had got.
  if (PlayerDataController::HasNetworkError.Value()) {
    ProgressText->text =
        Localization::Instanse()->Item("System.ConnectionLoss", "{code}", std::to_string(initProgress));
    return;
  }
  DLCManager* content = DLCManagerSingleton::Instanse();
  // Only a running download that is also slow switches the text from a percentage to sizes. This
  // test also guarantees that content is not null below.
  const bool slow = content != nullptr && content->IsDownloading() && content->IsLowDownloadSpeed();
  if (!slow) {
    const char* key = progress != 0 ? "System.Updating" : "System.Authenticating";
    ProgressText->text = engine::Format("{0}...[{1}%]", Upper(key), static_cast<int>(std::lround(all / 10.f)));
    return;
  }
  const int queued = content->CountDLCInQueue();
  // -1 means no queue length has been recorded yet. The length at the first slow update becomes
  // the fixed base for the count: with 4 recorded and 2 queued now, the text shows (3/5).
  if (_firstCounDLCInQueue == -1) _firstCounDLCInQueue = queued;
  DLCManager::DownloadProgress download = content->DownloadingProgress();
  std::string sizes = engine::Format("{0}/{1}KB ({2}/{3})", download.BytesDownloaded / 1024, download.Size / 1024,
                                     _firstCounDLCInQueue - queued + 1, _firstCounDLCInQueue + 1);
  ProgressText->text = engine::Format("{0}...[{1}]", Upper("System.Updating"), sizes);
}

// The time runs from Start, and the parameter name tells whether the wait was for the home base or
// the tutorial.
Metrica::Parameters StartScene::GetState() const {
  const int seconds = ReportedSeconds(engine::Time::time() - _startLoadingTime);
  return {{_loadingBase ? "LoadBaseDLCSeconds" : "LoadTutoralDLCSeconds", static_cast<long long>(seconds)}};
}

// Adds the listed keys to the player's tutorial state. They include the arena key, so Update then
// heads for the home base, but not the two multiplayer level keys, so UpdateDownloadProgress still
// queues Tutorial1 if those are absent.
void StartScene::SkipTutor() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return;
  for (const char* key : {"TutorialVersion[1]",
                          "Step1Completed",
                          "Wave1Completed",
                          "Step3Completed",
                          "Wave2Completed",
                          "Step5Completed",
                          "Wave3Completed",
                          "Step8Completed",
                          "TutorialArenaCompleted",
                          "Step13Completed",
                          "TutorialMapsShopCompleted",
                          "Step14Completed",
                          "Step15Completed",
                          "Step21Completed",
                          "TutorialWeaponsShopCompleted",
                          "Step22Completed",
                          "Step26Completed",
                          "TutorialStatusShopCompleted",
                          "Step27Completed",
                          "Step28Completed",
                          "Step31Completed",
                          "TutorialNameInputCompleted",
                          "Step32Completed",
                          "TutorialCompleted",
                          "TutorialMP"}) {
    player->TutorialMainState.MutableValue().Add(key);
  }
}

engine::Task<void> StartScene::Welcome() {
  engine::Task<void> closed = AbstractUIManager::WelcomeWindow();
  co_await closed;
}

void StartScene::OnApplicationPause(bool paused) {
  Metrica::ReportEvent(paused ? "StartScene.OnApplicationPause" : "StartScene.OnApplicationResume", GetState());
}

void StartScene::OnApplicationFocus(bool focused) {
  Metrica::ReportEvent(focused ? "StartScene.OnApplicationFocus" : "StartScene.OnApplicationLoseFocus", GetState());
}

void StartScene::OnApplicationQuit() { Metrica::ReportEvent("StartScene.OnApplicationQuit", GetState()); }

void BuildVersionView::Start() {
  auto* label = GetComponent<engine::Text>();
  if (label == nullptr) {
    engine::Debug::LogWarning("BuildVersionView: no text to show the versions in", this);
    return;
  }
  const auto& first = HTTPConfigsController::Instanse()->firstConfig();
  // Until the first configuration is there the content version is left blank. The label is written
  // once and does not follow a configuration that arrives later.
  label->text = engine::Format("build v{0} dlc v{1}", engine::Application::version(), first ? first->DLCVersion : "");
}
