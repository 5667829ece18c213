/*
 * Takes the player from a chosen level to the loaded one behind a progress window. Awake keeps the
 * window alive across scene loads and, in a match, starts the polling; Start launches Run, which
 * fetches the rules, activates content and starts SceneLoad. When the active scene changes,
 * LevelLoaded waits for the unit pool and the match, reports the player ready and destroys the
 * window. The coroutines meet in shared fields: _realProgress drives the bar, the bar's fill and
 * _loadingReady go out with the polls, and _lobbyState holds the last answer for IsReady.
 */
#include "matchmaking/Lobby.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "analytics/MissionsStatistics.h"
#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "flow/LoadScene.h"
#include "flow/LoadingSceneProgress.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "match/LevelProgressManager.h"
#include "matchmaking/Matchmaking.h"
#include "net/NetworkCommands.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

namespace {

void PlayUISound(const char* key) {
  if (MainSoundManager* sounds = MainSoundManager::Instance()) sounds->PlayUISound(key);
}

void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

// Without a player controller the id is empty, and a slot whose PublicID is empty too still counts
// as the current player; OwnSlot's row is then such a case.
std::string LocalPlayerId() {
  PlayerDataController* player = PlayerDataController::Instanse();
  return player != nullptr ? player->ID() : std::string();
}

struct ModeText {
  const char* mode;
  const char* sprite;
  const char* header;
  const char* description;
};

// FillMissionPanel compares the first column with LoadScene::CurrentGamemode. A mode absent here
// keeps the noModeSpriteName icon and leaves the name and description texts as they were.
constexpr ModeText kModes[] = {
    {"Boss", Lobby::bossModeSpriteName, "GameModes.Boss.Header", "GameModes.Boss.Description"},
    {"Clearing", Lobby::clearingModeSpriteName, "GameModes.Clearing.Header", "GameModes.Clearing.Description"},
    {"Samples", Lobby::samplesModeSpriteName, "GameModes.Samples.Header", "GameModes.Samples.Description"},
    {"Supplies", Lobby::suppliesModeSpriteName, "GameModes.Supplies.Header", "GameModes.Supplies.Description"},
    {"Tutorial", Lobby::clearingModeSpriteName, "GameModes.Tutorial.Header", "GameModes.Tutorial.Description"},
};

}  // namespace

void LobbyPlayerSlot::SetPlayerInfo(MatchLobbyInfo::PlayerInfo info) {
  _playerInfo = std::move(info);
  Show(_readyText, _playerInfo.Ready);
  Show(_dontReadyText, !_playerInfo.Ready);
  if (_playerNameText) _playerNameText->text = _playerInfo.Name;
  _isCurrentPlayer = _playerInfo.PublicID == LocalPlayerId();
  Show(_frame, _isCurrentPlayer);
}

void LobbyPlayerSlot::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_readyText);
  map.Remap(_dontReadyText);
  map.Remap(_progress);
  map.Remap(_playerNameText);
  map.Remap(_frame);
  map.Remap(_playerAvatar);
}

void LobbyPlayerSlot::Update() {
  if (!_progress) return;
  const float fill = _progress->fillAmount();
  // Other players' progress arrives in steps with the polls, so their bars ease upwards: fill 0.2,
  // target 0.6 and a 0.1 s frame give a weight of 0.15 and a new fill of 0.26. The clamp keeps a
  // long frame from passing the target. A drop shows at once, as does the own row, whose value
  // Lobby::Update has already smoothed.
  if (!_isCurrentPlayer && fill < _playerInfo.Progress) {
    _progress->SetFillAmount(
        std::lerp(fill, _playerInfo.Progress, std::clamp(engine::Time::deltaTime() * 1.5f, 0.f, 1.f)));
  } else {
    _progress->SetFillAmount(_playerInfo.Progress);
  }
}

bool Lobby::IsReady() const {
  if (!VornhelmNetworkManager::MatchAddress) return true;
  return _lobbyState && _lobbyState->State == MatchLobbyInfo::Play;
}

// The smoothed value on screen, which the own row shows and the service is told. Without a bar
// Update smooths nothing, so the raw progress stands in.
float Lobby::Fill() const { return _progressBar ? _progressBar->fillAmount() : _realProgress; }

void Lobby::Awake() {
  // In place of the window base's wake-up: the lobby is no open window.
  if (_progressBar) _progressBar->SetFillAmount(0.f);
  if (_progressText) _progressText->text = "0%";
  // SceneLoad loads the level in Single mode, which unloads the scene the lobby came from; the
  // lobby must survive that to run LevelLoaded.
  engine::DontDestroyOnLoad(gameObject());
  // In a match the own row stays hidden, and the players' animation waits, until UpdatePlayers
  // finds the local player in a polled state. Offline nothing is polled, so the animation starts
  // here.
  if (VornhelmNetworkManager::MatchAddress) {
    engine::Task<void> poll = PollLoop(this);
    if (_playerSlotTemplate) _playerSlotTemplate->gameObject()->SetActive(false);
  } else if (subPlayersAnimationController) {
    subPlayersAnimationController->Animate();
  }
  StartRoutine(OwnSlot());
}

void Lobby::OnEnable() {
  // The count is static, shared between lobbies: if a second one is enabled before the first is
  // disabled, it goes 1, 2, 1 and the flag stays true.
  MatchSelection::LobbyIsActive = ++_lobbyActive > 0;
  if (MediaManager* media = MediaManager::Instance()) {
    media->MuteSFX();
    media->MuteMusic();
  }
  PlayUISound("Lobby_Show");
}

void Lobby::OnDisable() {
  MatchSelection::LobbyIsActive = --_lobbyActive > 0;
  if (MediaManager* media = MediaManager::Instance()) {
    media->UnMuteSFX();
    media->UnMuteMusic();
  }
}

void Lobby::OnDestroy() {
  // Id 0 means that no listener is registered. The listener holds a raw pointer to this lobby, so
  // it must not outlive the object.
  if (_sceneChangedListener != 0) engine::SceneManager::activeSceneChanged().Remove(_sceneChangedListener);
  _sceneChangedListener = 0;
}

engine::Routine Lobby::OwnSlot() {
  if (!_playerSlotTemplate) co_return;
  PlayerDataController* player = PlayerDataController::Instanse();
  MatchLobbyInfo::PlayerInfo own;
  if (player != nullptr) {
    own.Name = player->ActualDisplayName.Value().value_or("");
    own.PublicID = player->ID();
  }
  _playerSlotTemplate->SetPlayerInfo(own);
  // Repeats each frame because UpdatePlayers overwrites the row with the polled record, whose
  // progress lags behind; the next pass puts the local bar's value back.
  while (_playerSlotTemplate) {
    _playerSlotTemplate->SetProgress(Fill());
    co_await engine::NextFrame{};
  }
}

void Lobby::Start() { engine::Task<void> run = Run(this); }

// A static task holding a Ref, because the lobby can be destroyed while a step is awaited; self is
// tested again after such a wait before it is used.
engine::Task<void> Lobby::Run(engine::Ref<Lobby> self) {
  MissionsStatistics::StartLobby();
  if (LoadScene::CurrentScene.empty()) co_return;
  // A failing download keeps retrying, ever more rarely; the player is told once, by the box
  // that goes again when the scenario comes.
  auto errorBox = std::make_shared<std::optional<engine::Task<OneButtonDialogRef>>>();
  engine::Task<void> configs = LoadScene::ConfigsLoad([errorBox] {
    *errorBox = AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadLevelConfigError"), [] {});
  });
  try {
    co_await configs;
  } catch (const std::exception& error) {
    // Only a selection that names no document gets here: a failing download keeps retrying.
    engine::Debug::LogError(engine::Format("Lobby: the level's scenario can't be had: {0}", error.what()));
    co_return;
  }
  if (*errorBox && (*errorBox)->IsCompleted()) {
    if (const OneButtonDialogRef& box = (*errorBox)->Result()) engine::Destroy(box->gameObject());
  }
  if (!self) co_return;
  if (self->experienceReward && LoadScene::CurrentGameRules) {
    self->experienceReward->text = std::to_string(LoadScene::CurrentGameRules->RewardExperience);
  }
  self->_startLoadingTime = engine::Time::time();
  // No list means no content to activate, and the load starts straight away. With a list, a
  // missing manager leaves active false and ends like a failed activation.
  if (std::optional<std::vector<std::string>> content = LoadingSceneProgress::GetDLCList()) {
    DLCManager* manager = DLCManagerSingleton::Instanse();
    bool active = false;
    if (manager != nullptr) {
      engine::Task<bool> activation = manager->TrySetActiveDLCTask(*content, [self](float progress) {
        // Activation gets only the first sliver of the bar: a progress of 1 becomes 0.005, which
        // SceneLoad then takes as its start.
        if (self) self->_realProgress = progress * 0.005f;
      });
      active = co_await activation;
    } else {
      engine::Debug::LogError("Lobby: no content manager to activate the level's content");
    }
    if (!self) co_return;
    if (!active) {
      engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("DlcActivatingError"));
      co_await closed;
      engine::SceneManager::LoadScene(0);
      // The first scene has no use for a lobby: it would keep the sounds muted.
      if (self) engine::Destroy(self->gameObject());
      co_return;
    }
  }
  self->StartRoutine(self->SceneLoad());
  // A simple load needs no listener: SceneLoad itself ends the lobby when the load is done.
  if (!LoadScene::Simple) {
    LevelProgressManager::SetUnitPoolProgressLoading(0.f);
    Lobby* raw = self.get();
    self->_sceneChangedListener = engine::SceneManager::activeSceneChanged().Add(
        [raw](engine::Scene*, engine::Scene* next) { raw->OnActiveSceneChanged(next); });
  }
  self->FillMissionPanel();
}

engine::Routine Lobby::SceneLoad() {
  const float start = _realProgress;
  _operator = engine::SceneManager::LoadSceneAsync(LoadScene::CurrentScene, engine::LoadSceneMode::Single);
  if (!_operator) co_return;  // logged by the scene manager
  while (true) {
    co_await engine::NextFrame{};
    const float x =
        LoadingSceneProgress::LoadProgress(_operator->progress(), LoadScene::Simple,
                                           _WaitingLevelLoaded ? engine::Time::time() - _newLevelStartedTime : -1.f);
    if (LoadScene::Simple && _operator->isDone()) {
      // A simple load never waits for the level's units: the lobby ends with its load.
      engine::Destroy(gameObject());
      co_return;
    }
    // Maps x onto the part of the bar that activation left: with start 0.005, x = 0.5 gives 0.005
    // + 0.5 * 0.995 = 0.5025. Once _loadingReady is set the value is 1, whatever x says.
    _realProgress = _loadingReady ? 1.f : start + x * (1.f - start);
  }
}

void Lobby::Update() {
  if (!_progressBar) return;
  const float fill = _progressBar->fillAmount();
  // Closes a share of the gap each frame: fill 0.2, progress 0.6 and a 0.1 s frame give 0.32. The
  // steps shrink near the target, so the bar trails _realProgress.
  const float next = fill + (_realProgress - fill) * engine::Time::deltaTime() * 3.f;  // unclamped
  _progressBar->SetFillAmount(next);
  const int percent = static_cast<int>(next * 100.f);
  if (_progressText && percent > 0) _progressText->text = engine::Format("{0}%", percent);
}

void Lobby::OnActiveSceneChanged(engine::Scene* next) {
  // The listener serves one change only; dropping it first keeps later scene changes from starting
  // a second LevelLoaded.
  engine::SceneManager::activeSceneChanged().Remove(_sceneChangedListener);
  _sceneChangedListener = 0;
  if (LoadingSceneProgress::FollowIntoScene(*gameObject(), next)) StartRoutine(LevelLoaded());
}

engine::Routine Lobby::LevelLoaded() {
  _WaitingLevelLoaded = true;
  _newLevelStartedTime = engine::Time::time();
  while (LevelProgressManager::instance() == nullptr) co_await engine::NextFrame{};
  while (LevelProgressManager::instance() != nullptr && !LevelProgressManager::instance()->unitPoolLoaded()) {
    co_await engine::NextFrame{};
  }
  // Set before the wait for IsReady, because PollLoop sends it as the ready flag and SceneLoad
  // turns it into full progress. Set afterwards, it would tell the service nothing until Play had
  // already been reported.
  _loadingReady = true;
  while (!IsReady()) co_await engine::NextFrame{};
  if (NetworkCommands* commands = NetworkCommands::LocalPlayer()) {
    commands->SetLobbyReady(true);
  } else {
    engine::Debug::LogWarning("Lobby: no local player to report ready for", this);
  }
  co_await engine::WaitForSeconds{static_cast<float>(kReadyDelaySeconds)};
  MissionsStatistics::CompletedLobby();
  MissionsStatistics::MissionLoaded(_lobbyState ? static_cast<int>(_lobbyState->Players.size()) : 1);
  engine::Destroy(gameObject());
}

engine::Task<void> Lobby::PollLoop(engine::Ref<Lobby> self) {
  while (self) {
    engine::Task<std::optional<MatchLobbyInfo>> poll = Matchmaking::LobbyState(self->Fill(), self->_loadingReady);
    std::optional<MatchLobbyInfo> state = co_await poll;
    if (!self) co_return;
    // A poll without an answer keeps the last state; a later one brings the hand-over.
    if (state) {
      self->_lobbyState = std::move(state);
      self->UpdatePlayers();
    }
    // The interval starts once the answer is in, so requests are 1.5 s plus their own duration
    // apart and do not overlap.
    engine::Task<void> wait = engine::Delay(kPollIntervalSeconds);
    co_await wait;
  }
}

// Needs _lobbyState to hold a value; PollLoop calls it right after storing one. With rows for A
// and B and a state listing the local player, B and C, A's row is destroyed, B's is refreshed and
// C's is copied from the template.
void Lobby::UpdatePlayers() {
  const std::vector<MatchLobbyInfo::PlayerInfo>& players = _lobbyState->Players;
  for (auto it = _playerSlots.begin(); it != _playerSlots.end();) {
    bool present = std::any_of(players.begin(), players.end(),
                               [&](const MatchLobbyInfo::PlayerInfo& p) { return p.PublicID == it->first; });
    if (present) {
      ++it;
      continue;
    }
    if (it->second) engine::Destroy(it->second->gameObject());
    it = _playerSlots.erase(it);
    PlayUISound("Lobby_PlayerLeftGame");
  }
  const std::string self = LocalPlayerId();
  for (const MatchLobbyInfo::PlayerInfo& player : players) {
    LobbyPlayerSlot* row = nullptr;
    if (player.PublicID == self) {
      if (!_playerSlotTemplate) return;
      if (!_playerSlotTemplate->gameObject()->activeSelf() && subPlayersAnimationController) {
        subPlayersAnimationController->Animate();
      }
      _playerSlotTemplate->gameObject()->SetActive(true);
      row = _playerSlotTemplate.get();
    } else if (auto known = _playerSlots.find(player.PublicID); known != _playerSlots.end() && known->second) {
      row = known->second.get();
    } else if (_playerSlotTemplate) {
      engine::GameObject* copy =
          engine::Instantiate(_playerSlotTemplate->gameObject(), _playerSlotTemplate->transform()->parent());
      // Another player may be listed before the local one, and then the template being copied is
      // still inactive.
      copy->SetActive(true);
      row = copy->GetComponent<LobbyPlayerSlot>();
      _playerSlots[player.PublicID] = row;
      PlayUISound("Lobby_PlayerJoinGame");
    }
    if (row != nullptr) row->SetPlayerInfo(player);
  }
}

void Lobby::FillMissionPanel() {
  if (gameModeImage) gameModeImage->SetSpriteName(noModeSpriteName);
  Localization* texts = Localization::Instanse();
  for (const ModeText& mode : kModes) {
    if (LoadScene::CurrentGamemode != mode.mode) continue;
    if (gameModeImage) gameModeImage->SetSpriteName(mode.sprite);
    if (missionName) missionName->text = "\"" + Localization::ToUpper(texts->Item(mode.header)) + "\"";
    if (missionDescription) missionDescription->text = texts->Item(mode.description);
  }
  const Arrangement::GameRulesConfig rules = LoadScene::CurrentGameRules.value_or(Arrangement::GameRulesConfig{});
  const bool samples = rules.Goal == Arrangement::Goal::Samples;
  const int coins = samples ? rules.OneSamplesRewardCoins : rules.RewardCoins;
  const int experience = samples ? rules.OneSamplesRewardExperience : rules.RewardExperience;
  const std::string prefix = samples ? " x " : "+";
  const std::string& prefixSprite = samples ? samplesSpriteName : emptySpriteName;
  for (const auto& image : {coinsPrefixImage, experiencePrefixImage}) {
    if (image) image->SetSpriteName(prefixSprite);
  }
  if (coinsReward) coinsReward->text = engine::Format("{0}{1}{2}", prefix, coins, "<color=#FDD13C>£</color>");
  if (experience <= 0) {
    engine::Transform* coinsBlock = coinsReward ? coinsReward->transform()->parent() : nullptr;
    engine::Transform* experienceBlock = experienceReward ? experienceReward->transform()->parent() : nullptr;
    if (coinsBlock != nullptr && experienceBlock != nullptr) {
      // With no experience to show, the coins block moves: x positions 100 and 300 have the
      // midpoint 200, and adding 200 - 100 puts it at 300, the hidden block's x. Its y and z are
      // the midpoint's.
      const engine::Vector3 c = coinsBlock->position();
      const engine::Vector3 m = (c + experienceBlock->position()) * 0.5f;
      coinsBlock->SetPosition(m + engine::Vector3(1.f, 0.f, 0.f) * (m.x - c.x));
      experienceBlock->gameObject()->SetActive(false);
    }
  } else if (experienceReward) {
    experienceReward->text = engine::Format("{0}{1}{2}", prefix, experience, "<color=#2FC5FD>€</color>");
  }
  if (subTaskAnimationController) subTaskAnimationController->Animate();
  PlayUISound("Lobby_DescriptionActivate");
}
