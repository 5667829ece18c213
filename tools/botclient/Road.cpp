#include "tools/botclient/Road.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/OnlineBackendSetup.h"
#include "config/HTTPConfigsController.h"
#include "content/MapsConfig.h"
#include "economy/Inventory.h"
#include "flow/BaseLevel.h"
#include "flow/ClientScenes.h"
#include "flow/LoadScene.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "matchmaking/Lobby.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "player/FirstPersonRig.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PlayerInputController.h"
#include "program/GameMatchServices.h"
#include "program/GameProgram.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/OneButtonDialog.h"
#include "seams/PlayerDataController.h"
#include "server/MatchServerScene.h"
#include "server/MatchmakingPlayerConroller.h"
#include "tools/botclient/BotAim.h"
#include "tools/botclient/BotShop.h"
#include "tools/botclient/BotTutorial.h"
#include "tools/botclient/TaskClaims.h"
#include "ui/ClientWindows.h"
#include "ui/MessageWindows.h"
#include "ui/MissionItem.h"
#include "ui/MissionsWindow.h"
#include "ui/PlayerBadgeView.h"
#include "ui/PlayerWindows.h"
#include "ui/ResultWindow.h"
#include "ui/RewardWindow.h"
#include "ui/UIManager.h"
#include "ui/WindowDump.h"

namespace botclient {
namespace {

constexpr int kClientFrameRate = 60;
constexpr double kStatusSeconds = 10.0;
// The result shows this long before the player takes the reward.
constexpr double kResultReadSeconds = 1.0;
// Back at the home base, the badge's coins count for a few seconds; they are read once they
// have kept the store's value this long, or as they stand after the longer bound.
constexpr double kBadgeSettleSeconds = 3.0;
constexpr double kBadgeReadSeconds = 30.0;

void Say(const std::string& line) {
  std::printf("botclient: road: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string ActiveScene() {
  engine::Scene* active = engine::SceneManager::GetActiveScene();
  return active != nullptr ? active->name() : std::string();
}

// A player who finished the tutorial, logged in at once: the start goes to the home base.
class RoadPlayer final : public EmptyPlayerDataConroller {
 public:
  void SetUp(std::string playerId) {
    _id = std::move(playerId);
    ActualDisplayName.SetValue(_id);
    for (const char* key : {"TutorialArenaCompleted", "TutorialMPLevel1", "TutorialMPLevel2"}) {
      TutorialMainState.MutableValue().Add(key);
    }
  }
  std::string ID() const override { return _id; }

 private:
  std::string _id;
};

class RoadDriver final : public engine::Component {
 public:
  RoadOptions options;

  void Start() override {
    _levelScene = options.scene;
    engine::Ref<RoadDriver> self(this);
    _sceneLoadedHandler = engine::SceneManager::sceneLoaded().Add([self](engine::Scene& scene, engine::LoadSceneMode) {
      if (self && scene.name() == self->_levelScene) self->ArmTheLevelsPlayer();
    });
  }

  void OnDestroy() override {
    if (_sceneLoadedHandler >= 0) engine::SceneManager::sceneLoaded().Remove(_sceneLoadedHandler);
  }

  // Before the level's objects start: its network manager makes the player with the bot's
  // armed rig (a rig collects its weapons when it wakes).
  void ArmTheLevelsPlayer() {
    auto* manager = engine::FindObjectOfType<VornhelmNetworkManager>();
    engine::GameObject* rig = ArmedRig();
    if (manager != nullptr && rig != nullptr) manager->playerTemplate = MatchServerScene::PlayerTemplate(rig);
    if (rig != nullptr) CarryRigWeaponsInLoadout(*rig);
  }

  void Update() override {
    if (_done) return;
    const double now = engine::Time::realtimeSinceStartup();
    if (now > options.timeoutSeconds) return Fail("stuck at " + std::string(StepName()) + " after the time-out");
    // The shop reads a refusal's box before it is answered.
    if (_step == Step::Shop && _shop->Update()) {
      if (!_shop->failure().empty()) return Fail(_shop->failure());
      AnswerBoxes();
      return Finish(0);
    }
    AnswerBoxes();
    SayAccount();
    switch (_step) {
      case Step::Base:
        // A new account's start sends it into the first tutorial battle, through the lobby (which
        // may have passed already when this client's frame comes).
        if (ActiveScene() == LoadScene::LobbyScene || InTheLevel()) {
          _levelScene = LoadScene::CurrentScene;
          _tutorial = true;
          Say("tutorial battle " + _levelScene + " before the home base");
          Advance(Step::Matched);
          break;
        }
        if (AtBase()) {
          Say(engine::Format("home base after {0} ms", static_cast<long long>(now * 1000)));
          AfterBase();
        }
        break;
      case Step::Tasks:
        switch (_claims.Step(now)) {
          case TaskClaims::State::Working:
            break;
          case TaskClaims::State::Failed:
            return Fail(_claims.failure());
          case TaskClaims::State::Done:
            _tasksClaimed = true;
            AfterBase();
            break;
        }
        break;
      case Step::Map:
        if (auto* menu = engine::FindObjectOfType<BaseMenu>()) {
          if (ClientWindows::FindButton(*menu->gameObject(), "MAP") == nullptr)
            return Fail("the base has no map button");
          if (Touch(*menu->gameObject(), "MAP")) Advance(Step::Chapter);
        }
        break;
      case Step::Chapter:
        if (auto* map = ClientWindows::Find<MapWindow>()) {
          std::optional<std::string> chapter = ChapterOfScene();
          if (!chapter) return Fail("the maps catalogue has no mission in " + options.scene);
          if (ClientWindows::FindButton(*map->gameObject(), *chapter) == nullptr)
            return Fail("the map has no chapter " + *chapter);
          if (!_chapterSeen) Say("sees " + ClientWindows::Describe(*map->gameObject()));
          _chapterSeen = true;
          if (Touch(*map->gameObject(), *chapter)) Advance(Step::Mission);
        }
        break;
      case Step::Mission:
        PressPlay();
        break;
      case Step::Matched:
        if (ActiveScene() == LoadScene::LobbyScene || InTheLevel()) {
          const auto& address = VornhelmNetworkManager::MatchAddress;
          const auto& info = MatchmakingPlayerConroller::ClientSideInfo;
          if (!address || !info) return Fail("the lobby opened without a match");
          Say("match " + info->MatchPublicInfo.MatchPublicID + " at " + address->Host + ":" +
              std::to_string(address->Port) + "; in the lobby");
          Advance(Step::Lobby);
        }
        break;
      case Step::Lobby:
        WatchLobby();
        break;
      case Step::Match:
        // A lost connection or a kick takes the player home (or to the first scene) without one.
        if (ActiveScene() != _levelScene) return Fail("left the match without a result");
        Play();
        WatchWaves();
        if (now - _statusAt >= kStatusSeconds) {
          _statusAt = now;
          if (auto* aim = GetComponent<BotAim>(); aim != nullptr && !aim->Status().empty()) Say(aim->Status());
        }
        if (ReadResult()) {
          _resultAt = now;
          Advance(Step::Result);
        }
        break;
      case Step::Shop:  // above
        break;
      case Step::Result:
        // The result window's button takes the reward and the player home.
        if (!_left && now - _resultAt >= kResultReadSeconds) {
          auto* window = ClientWindows::Find<ResultWindow>();
          if (window == nullptr) return Fail("the result window went away before its reward was taken");
          if (ClientWindows::FindButton(*window->gameObject(), "GET") == nullptr)
            return Fail("the result window has no reward button");
          _left = Touch(*window->gameObject(), "GET");
        }
        // A player who finished the tutorial is asked to rate the game before the home base.
        if (auto* rate = ClientWindows::Find<RateGameWindow>();
            rate != nullptr && Touch(*rate->gameObject(), "NOT NOW")) {
          Say("not rating the game now");
        }
        if (ActiveScene() == MatchSelection::BaseScene && AtBase()) {
          Say("back at the home base");
          _returning = true;
          AfterBase();
        }
        break;
      case Step::BaseTutorial:
        if (BotTutorial::Done()) {
          Say("home base tutorial done");
          AfterBase();
          break;
        }
        _baseTutorial.Follow(now, options.player);
        break;
      case Step::Badge:
        ReadBadge(now);
        break;
    }
  }

 private:
  enum class Step { Base, Map, Chapter, Mission, Matched, Lobby, Match, Result, Tasks, Shop, Badge, BaseTutorial };

  const char* StepName() const {
    constexpr const char* kNames[] = {"the start",       "the home base", "the map",   "the missions",
                                      "matchmaking",     "the lobby",     "the match", "the result",
                                      "the task claims", "the shop",      "the badge", "the home base's tutorial"};
    return kNames[static_cast<int>(_step)];
  }

  // A joined match's level is on: the lobby before it is over.
  static bool InTheLevel() {
    const std::string& level = LoadScene::CurrentScene;
    return VornhelmNetworkManager::MatchAddress.has_value() && !level.empty() && level != MatchSelection::BaseScene &&
           level != LoadScene::LobbyScene && level != LoadScene::LoadingScene && ActiveScene() == level;
  }

  static bool AtBase() {
    return ActiveScene() == MatchSelection::BaseScene && BaseLevel::instance &&
           BaseLevel::instance->gameObject()->scene() == engine::SceneManager::GetActiveScene() &&
           BaseLevel::instance->started().IsCompleted();
  }

  // A reward window is taken as a player takes it: the loot box tapped open, the lines read once
  // they show, then the claim.
  void AnswerRewardWindow() {
    auto* window = ClientWindows::Find<RewardWindow>();
    if (window == nullptr) return;
    if (window->lootBoxButton && window->lootBoxButton->gameObject()->activeInHierarchy()) {
      if (Touch(*window->gameObject(), "OPEN")) Say("opens the loot box");
      return;
    }
    if (!window->claimButton || !window->claimButton->gameObject()->activeInHierarchy()) return;
    if (window != _rewardRead.get()) {
      _rewardRead = window;
      Say(engine::Format("reward: {0} coins {1} xp {2}", window->newLevelItem.shown() ? "LevelUp" : "TaskComplete",
                         static_cast<long long>(window->ShownCount("money")),
                         static_cast<long long>(window->ShownCount("xp"))));
    }
    Touch(*window->gameObject(), "CLAIM");
  }

  // Every message box is answered once, as a player answers it.
  void AnswerBoxes() {
    AnswerRewardWindow();
    // The welcome window of the run's start is closed by its back button.
    if (auto* welcome = ClientWindows::Find<WelcomeWindow>(); welcome != nullptr && welcome != _welcomeClosed.get()) {
      if (Touch(*welcome->gameObject(), "Back")) {
        _welcomeClosed = welcome;
        Say("closes the welcome window");
      }
    }
    // The rating offer after a match is put off.
    if (auto* rating = ClientWindows::Find<RateGameWindow>(); rating != nullptr && rating != _ratingAnswered.get()) {
      if (Touch(*rating->gameObject(), "NOT NOW")) {
        _ratingAnswered = rating;
        Say("puts off the rating window");
      }
    }
    for (engine::GameObject* window : ClientWindows::Open()) {
      auto* box = window->GetComponent<OneButtonDialog>();
      if (box == nullptr || std::find(_seenBoxes.begin(), _seenBoxes.end(), box) != _seenBoxes.end()) continue;
      if (std::find(_readBoxes.begin(), _readBoxes.end(), box) == _readBoxes.end()) {
        _readBoxes.emplace_back(box);
        Say("sees " + ClientWindows::Describe(*window));
      }
      if (!box->ShowButton() && !box->ShowCloseButton()) {
        _seenBoxes.emplace_back(box);
        Say("waits: the box has no button");
        continue;
      }
      std::string pressed = ClientWindows::Answer(*window);
      if (pressed.empty()) continue;  // not touchable yet: again next frame
      _seenBoxes.emplace_back(box);
      Say("presses " + pressed);
    }
  }

  // The result as the result window shows it, once its lines are there.
  bool ReadResult() {
    auto* window = ClientWindows::Find<ResultWindow>();
    if (window == nullptr || window->slots().empty() || !window->slots().front()) return false;
    Say("sees " + ClientWindows::Describe(*window->gameObject()));
    const bool victory = window->_victoryMessage && window->_victoryMessage->activeSelf();
    ResultWindowEfficiencyIndicator* reward = window->slots().front()->rewardIndicator();
    std::string coins = reward != nullptr ? reward->CountText() : std::string("none");
    if (coins.rfind("x ", 0) == 0) coins.erase(0, 2);
    Say(engine::Format("result: {0}, reward {1}", victory ? "victory" : "loss", coins));
    if (auto* aim = GetComponent<BotAim>()) aim->SetEnabled(false);
    return true;
  }

  // Back from the match: the coins the badge settles on, once it has counted the match's coins
  // up to the store's value and kept them a while; its label as it stands after a bound (and
  // the screen).
  void ReadBadge(double now) {
    // The badge shows in the hub: a player who is not yet in the home base's zone walks there
    // through the hub's place button.
    PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
    if (hud->CurrentTriggerLocation.Value() == PlayerIndicatorsController::TriggerLocationType::Battlefield &&
        !_walkedToBase && TouchHubPlace(PlayerIndicatorsController::TriggerLocationType::Base)) {
      _walkedToBase = true;
      Say("walks into the home base's zone");
    }
    auto* badge = engine::FindObjectOfType<PlayerBadgeView>();
    PlayerDataController* store = PlayerDataController::Instanse();
    const std::string shown = badge != nullptr && badge->playerCoins ? badge->playerCoins->text : std::string();
    if (shown != _badgeCoins) {
      _badgeCoins = shown;
      _badgeShownAt = now;
    }
    const bool settled = store != nullptr && shown == std::to_string(store->StandardCoins.Value()) &&
                         now - _badgeShownAt >= kBadgeSettleSeconds;
    if (settled) {
      Say("badge: coins " + shown);
      return Finish(0);
    }
    if (now - _badgeSince >= kBadgeReadSeconds) {
      PlayerInputController* input = PlayerInputController::Instance();
      Say("badge: coins " + shown + ", unsettled (the store holds " +
          (store != nullptr ? std::to_string(store->StandardCoins.Value()) : std::string("nothing")) +
          (input != nullptr && !input->CanControl() ? "; the player has no control" : "") + ")");
      PrintScreen();
      Finish(0);
    }
  }

  std::optional<std::string> ChapterOfScene() const {
    MapsConfig* maps = MapsConfig::Instanse();
    if (maps == nullptr) return std::nullopt;
    for (const MapsConfig::Chapter& chapter : maps->Chapters) {
      for (const MapsConfig::Mission& mission : chapter.Missions) {
        if (mission.Scene == options.scene && chapter.Name != MapsConfig::SystemChapterName) return chapter.Name;
      }
    }
    return std::nullopt;
  }

  void PressPlay() {
    auto* missions = ClientWindows::Find<MissionsWindow>();
    if (missions == nullptr) return;
    for (MissionItem* item : missions->GetComponentsInChildren<MissionItem>()) {
      if (item->Data.Scene != options.scene || item->modes().empty()) continue;
      Say("sees " + ClientWindows::Describe(*missions->gameObject()));
      for (const engine::Ref<MissionItemGameMode>& mode : item->modes()) {
        if (!mode || mode->IsLocked) continue;
        Say("plays " + mode->Data.Scene + " " + mode->Data.GameMode);
        engine::Button* button = mode->GetComponent<engine::Button>();
        if (button == nullptr) return Fail("the game mode has no button");
        if (!ClientWindows::Click(*button)) return Untouched(mode->Data.GameMode);
        Advance(Step::Matched);
        return;
      }
      return Fail("every game mode of " + options.scene + " is locked");
    }
  }

  void WatchLobby() {
    if (auto* lobby = engine::FindObjectOfType<Lobby>()) {
      const std::size_t players = lobby->lobbyState() ? lobby->lobbyState()->Players.size() : 0;
      if (players != _lobbyPlayers) {
        _lobbyPlayers = players;
        std::string names;
        for (const MatchLobbyInfo::PlayerInfo& player : lobby->lobbyState()->Players) {
          names += (names.empty() ? "" : ", ") + player.Name;
        }
        Say(engine::Format("lobby: {0} players ({1})", static_cast<long long>(players), names));
      }
      return;
    }
    if (ActiveScene() == LoadScene::LobbyScene) return;
    if (ActiveScene() != _levelScene) return Fail("the lobby ended in " + ActiveScene() + ", not in the level");
    Say("in the match");
    Advance(Step::Match);
  }

  // Once the own rig is in the level: the bot's rifle in its hands and the aim on the controls.
  void Play() {
    if (_playing) return;
    auto* state = engine::FindObjectOfType<FirstPersonState>();
    if (state == nullptr) return;
    _playing = true;
    if (state->SelectedWeapon() == nullptr) Say("plays without a rifle: the weapon assets are missing");
    gameObject()->AddComponent<BotAim>()->errand().Say = Say;
    Say("plays with the bot's aim");
  }

  // The first wave this client sees: the server started the level, so every player's ready
  // reached it.
  void WatchWaves() {
    if (_waveSeen) return;
    for (AtackWavesManager* waves : engine::FindObjectsOfType<AtackWavesManager>()) {
      if (!waves->NetworkActive() || waves->EnemiesCount() <= 0) continue;  // a countdown has none
      _waveSeen = true;
      Say(engine::Format("first wave: {0}, {1} enemies",
                         static_cast<long long>(waves->CurrentWave() + waves->WaveOffset),
                         static_cast<long long>(waves->EnemiesCount())));
      return;
    }
  }

  // The first-person rig with the bot's rifle, made once (a template: no scene change ends it).
  engine::GameObject* ArmedRig() const {
    static engine::GameObject* rig = nullptr;
    if (rig != nullptr || !options.armRig) return rig;
    engine::GameObject* made = FirstPersonRig::CreateTemplate();
    if (!options.armRig(*made)) return nullptr;
    rig = made;
    return rig;
  }

  // A touch on the button under `root`; one line while it takes none (covered, off the screen,
  // or the input events are off while a window loads), and the bot tries again next frame.
  bool Touch(const engine::GameObject& root, const std::string& name) {
    engine::Button* button = ClientWindows::FindButton(root, name);
    if (button != nullptr && ClientWindows::Click(*button)) return true;
    Untouched(name);
    return false;
  }
  void Untouched(const std::string& name) {
    if (_untouched == name) return;
    _untouched = name;
    Say("cannot touch " + name + " yet");
    if (options.printWindows) PrintScreen();
  }

  // At a home base: the task claims first when asked, then the road's end or its next step.
  // The account's id, once the store has one: the run's summary finds the player's grants by it.
  void SayAccount() {
    if (_accountSaid) return;
    auto* store = engine::FindObjectOfType<PlayerDataController>();
    if (store == nullptr || store->ID().empty()) return;
    _accountSaid = true;
    std::printf("botclient: logged in as %s\n", store->ID().c_str());
    std::fflush(stdout);
  }

  void AfterBase() {
    // Back from the tutorial battle, the home base's tutorial comes first: it holds the screen.
    if (_returning && _tutorial && !BotTutorial::Done()) return Advance(Step::BaseTutorial);
    if (options.claimTasks && !_tasksClaimed) {
      _claims = TaskClaims();
      return Advance(Step::Tasks);
    }
    _tasksClaimed = false;
    if (_returning) {
      _returning = false;
      if (_tutorial) return options.toBase ? Finish(0) : NextMatch();
      _badgeSince = engine::Time::realtimeSinceStartup();
      return Advance(Step::Badge);
    }
    if (options.shop) {
      _shop = std::make_unique<ShopVisit>(Say);
      return Advance(Step::Shop);
    }
    if (options.toBase) return Finish(0);
    Advance(Step::Map);
  }

  // After the tutorial battle the road goes on from the home base to the mission's match.
  void NextMatch() {
    if (auto* aim = GetComponent<BotAim>()) engine::Destroy(aim);
    _tutorial = false;
    _levelScene = options.scene;
    _left = _playing = _waveSeen = false;
    _lobbyPlayers = 0;
    Advance(Step::Map);
  }

  void Advance(Step next) {
    _step = next;
    _untouched.clear();
    if (options.printWindows) PrintScreen();
  }

  static void PrintScreen() {
    std::printf("%s", WindowDump::Screen().c_str());
    std::fflush(stdout);
  }

  void Fail(const std::string& why) {
    Say(why);
    Say("the screen showed:");
    PrintScreen();
    Finish(1);
  }

  void Finish(int exitCode) {
    _done = true;
    VornhelmNetworkManager::Close();
    engine::Application::Quit(exitCode);
  }

  Step _step = Step::Base;
  bool _done = false;
  bool _left = false;
  bool _playing = false;
  bool _waveSeen = false;
  bool _chapterSeen = false;
  bool _tutorial = false;      // the match under way is the tutorial battle
  bool _tasksClaimed = false;  // at this home base
  bool _returning = false;     // the home base is the one after a result
  TaskClaims _claims;
  std::string _levelScene;  // the scene of the match under way
  std::string _untouched;
  engine::Ref<WelcomeWindow> _welcomeClosed;
  engine::Ref<RewardWindow> _rewardRead;
  engine::Ref<RateGameWindow> _ratingAnswered;
  double _resultAt = 0;
  double _statusAt = 0;
  std::size_t _lobbyPlayers = 0;
  int _sceneLoadedHandler = -1;
  std::vector<engine::Ref<OneButtonDialog>> _seenBoxes;  // answered, or with nothing to press
  std::vector<engine::Ref<OneButtonDialog>> _readBoxes;
  bool _accountSaid = false;
  bool _walkedToBase = false;
  std::unique_ptr<ShopVisit> _shop;
  double _badgeSince = 0;
  double _badgeShownAt = 0;
  std::string _badgeCoins;
  BotTutorial _baseTutorial{[](const std::string& line) { Say(line); }};
};

// Where preferences live, as the program sets it.
void ApplyDataFolder() {
  if (const char* dataDir = std::getenv("TARNBY_DATA_DIR"); dataDir != nullptr && *dataDir != '\0') {
    engine::Application::SetPersistentDataPath(dataDir);
  }
  std::error_code error;
  std::filesystem::create_directories(engine::Application::persistentDataPath(), error);
}

}  // namespace

void CarryRigWeaponsInLoadout(const engine::GameObject& rig) {
  auto* loadout = engine::FindObjectOfType<Inventory>();
  if (loadout == nullptr) return;
  for (FirstPersonWeaponController* model : rig.GetComponentsInChildren<FirstPersonWeaponController>(true)) {
    if (!model->WeaponSettings) continue;
    const std::string& name = model->WeaponSettings->ShopSettings.itemName;
    if (loadout->ShopData) {
      loadout->SetActiveWeapon(loadout->FindWeapon(name));
    } else {
      loadout->_activeWeapons.push_back(name);  // a start weapon, placed when it starts
    }
  }
}

int RunRoad(const RoadOptions& options) {
  engine::Engine engine;
  ApplyDataFolder();
  GameProgram::RegisterAssetKinds();
  engine::Application::SetTargetFrameRate(kClientFrameRate);

  // The bot's own objects, found by the game's services before they would make stand-ins.
  engine::GameObject* bot = engine::GameObject::Create("[RoadBot]");
  engine::DontDestroyOnLoad(bot);
  // The game's online account, logged in as the program logs it in; else a preset player.
  if (!backend::UseOnlineBackendFromEnvironment()) bot->AddComponent<RoadPlayer>()->SetUp(options.player);
  bot->AddComponent<PlayerInputController>()->UseMobileInput = false;
  bot->AddComponent<RoadDriver>()->options = options;

  // As the program starts a client.
  GameMatchServices::Register();
  GameProgram::RegisterScenes(false);
  UIManager::RegisterTemplates();  // the client's window manager and its boxes
  engine::SceneManager::LoadScene("StartScene");
  HTTPConfigsController::Instanse();
  Say("start as " + options.player);
  return engine.Run();
}

}  // namespace botclient
