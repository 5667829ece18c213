#pragma once
// The pre-match lobby: the window of the "Lobby" scene, which the scene loader opens for every
// level. It shows the mission, the match's players with their loading progress and one bar;
// meanwhile it fetches the level's scenario and rules, activates the level's content, loads the
// level scene in the background and waits until the level's enemies are pooled and, in a
// matchmaking game, until the service reports the match state Play. Then it tells the server
// that the local player is ready and goes away. In a matchmaking game it polls the service
// every 1.5 s with its progress and ready flag.
//
// It lives above the flow because it polls the matchmaking client; the layers below read its
// flag as MatchSelection::LobbyIsActive.

#include <map>
#include <optional>
#include <string>

#include "foundations/MatchSelection.h"
#include "matchmaking/MatchmakingRecords.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/Task.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/AbstractAnimationController.h"
#include "seams/AbstractDialog.h"

// One player's row.
class LobbyPlayerSlot : public engine::Component {
 public:
  engine::Ref<engine::GameObject> _readyText;
  engine::Ref<engine::GameObject> _dontReadyText;
  engine::Ref<engine::AtlasImage> _progress;  // filled
  engine::Ref<engine::Text> _playerNameText;
  engine::Ref<engine::GameObject> _frame;  // the own player's highlight
  engine::Ref<engine::AtlasImage> _playerAvatar;

  const MatchLobbyInfo::PlayerInfo& PlayerInfo() const { return _playerInfo; }
  void SetPlayerInfo(MatchLobbyInfo::PlayerInfo info);
  // The own row's progress is the local bar's, not the polled one.
  void SetProgress(float progress) { _playerInfo.Progress = progress; }
  bool isCurrentPlayer() const { return _isCurrentPlayer; }

  void Update() override;
  // A copy (another player's row) shows its own widgets, not the template's.
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  MatchLobbyInfo::PlayerInfo _playerInfo;
  bool _isCurrentPlayer = false;
};

class Lobby : public AbstractDialog {
 public:
  static constexpr const char* noModeSpriteName = "empty";
  static constexpr const char* bossModeSpriteName = "icon-boss";
  static constexpr const char* samplesModeSpriteName = "icon-samples";
  static constexpr const char* suppliesModeSpriteName = "icon-gruz";
  static constexpr const char* clearingModeSpriteName = "icon-zombie";
  static constexpr double kPollIntervalSeconds = 1.5;
  static constexpr double kReadyDelaySeconds = 1.1;

  engine::Ref<engine::Image> _progressBar;  // filled
  engine::Ref<engine::Text> _progressText;
  engine::Ref<LobbyPlayerSlot> _playerSlotTemplate;  // the own row, also the template of the others
  engine::Ref<engine::AtlasImage> gameModeImage;
  engine::Ref<engine::Text> missionName;
  engine::Ref<engine::Text> missionDescription;
  engine::Ref<engine::Text> coinsReward;
  engine::Ref<engine::Text> experienceReward;
  engine::Ref<AbstractAnimationController> subPlayersAnimationController;
  engine::Ref<AbstractAnimationController> subTaskAnimationController;
  engine::Ref<engine::AtlasImage> coinsPrefixImage;
  engine::Ref<engine::AtlasImage> experiencePrefixImage;
  std::string samplesSpriteName;
  std::string emptySpriteName;

  // True while a lobby is enabled.
  static bool LobbyIsActive() { return MatchSelection::LobbyIsActive; }
  // No match address (offline play), or the last polled state is Play.
  bool IsReady() const;
  // The other players' rows by public id.
  const std::map<std::string, engine::Ref<LobbyPlayerSlot>>& playerSlots() const { return _playerSlots; }
  const std::optional<MatchLobbyInfo>& lobbyState() const { return _lobbyState; }
  bool loadingReady() const { return _loadingReady; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static engine::Task<void> Run(engine::Ref<Lobby> self);
  static engine::Task<void> PollLoop(engine::Ref<Lobby> self);
  engine::Routine OwnSlot();
  engine::Routine SceneLoad();
  engine::Routine LevelLoaded();
  void OnActiveSceneChanged(engine::Scene* next);
  void UpdatePlayers();
  void FillMissionPanel();
  float Fill() const;

  std::shared_ptr<engine::AsyncOperation> _operator;
  float _startLoadingTime = 0.f;
  float _newLevelStartedTime = 0.f;
  bool _WaitingLevelLoaded = false;
  std::optional<MatchLobbyInfo> _lobbyState;
  bool _loadingReady = false;
  std::map<std::string, engine::Ref<LobbyPlayerSlot>> _playerSlots;
  static inline int _lobbyActive = 0;
  float _realProgress = 0.f;
  int _sceneChangedListener = 0;
};
