// botclient: a headless stand-in of one player's client, for local runs and end-to-end tests.
// It asks the matchmaking service for a match of one level, joins the match server it names
// with the credentials it was given (the server checks them with its launcher), stays a while
// and leaves.
//
//   botclient --matchmaker URL --player ID [--scene NAME] [--scenario NAME] [--stay SECONDS]
//             [--timeout SECONDS] [--walk] [--fire] [--watch] [--play]
//   botclient --road --player ID [--scene NAME] [--timeout SECONDS] [--windows] [--to-base]
//
// --road drives the whole client road instead (see Road.h): the game's own scenes from the
// first scene to the home base, the map, the mission's Play, the lobby, the match, the result
// and back; --timeout then bounds the whole road. The game itself finds the matchmaking
// service there, through the setting TARNBY_MATCHMAKING_HOST, so --matchmaker is refused.
// --windows prints what the screen shows (windows and their controls) at every step; --to-base
// ends the road at the first home base (after the tutorial battle a new account plays first).
// With TARNBY_BACKEND_URL the road's player is the game's own online account (Road.h).
//
// --walk walks the bot's player forward and --fire holds the trigger of a rifle it is given
// (a bot has no loadout), both through the scripted input; --watch prints, once each, when
// another player's avatar is seen to move more than a metre ("botclient: sees <id> move") and
// to fire ("botclient: sees <id> fire").
//
// --play plays the match through: once connected the bot tells the lobby it is ready (repeated
// each second until the match plays: "botclient: lobby ready", "botclient: match plays") and
// the match server too (each second while the level prepares), aims
// at the nearest enemy it sees and fires when on it (BotAim), in a delivery match carries crates
// from the loading area to the unloading area while none is in sight ("botclient: took a crate",
// "botclient: delivered a crate"), prints each wave as it starts
// ("botclient: wave N at location L", the wave read off its HUD) and the result ("botclient: result victory" or
// "botclient: result loss"), every 10 s where it stands and what it makes of the enemies it knows
// of ("botclient: at (x, y, z), N enemies known, ...") with what its HUD shows ("botclient: hud:
// wave 2, enemies left 5 of 12, ammunition 17/90, health 63"), and leaves a few seconds after the result. --stay is
// then the longest it plays: leaving without a result exits 1.
//
// The level defaults to the test level ("TestLevel", scenario "TestLevel"). When the program has
// a client scene of the level's name, the bot loads it and joins through its network manager, so
// that the level's networked objects match the server's; otherwise it joins without the level.
// Prints "botclient: match <id> at <host>:<port>", "botclient: connected" and
// "botclient: leaving". Exits 0 after leaving as planned; 1 when matchmaking gives no match or
// the connection fails, is lost or is not made within the time-out; 2 for a bad command line.
// SIGINT or SIGTERM leaves at once (exit 0).
//
// With TARNBY_BACKEND_URL (and TARNBY_BACKEND_CA, TARNBY_BACKEND_TITLE) the bot first logs in
// to that backend by custom id, its --player ("botclient: logged in as <backend id>"), and asks
// for its match as that player, with its session; a refused login exits 1.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "match/LevelProgressManager.h"
#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "net/NetworkCommands.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/services/Backend.h"
#include "player/FirstPersonRig.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PlayerInputController.h"
#include "player/RemotePersonConroller.h"
#include "player/WeaponComponents.h"
#include "player/WeaponComponentsLoader.h"
#include "player/WeaponSettings.h"
#include "program/GameMatchServices.h"
#include "program/GameProgram.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "server/MatchServerScene.h"
#include "server/MatchmakingPlayerConroller.h"
#include "tools/botclient/BotAim.h"
#include "tools/botclient/Road.h"
#include "tools/common/ToolMain.h"
#include "ui/GameplayHUD.h"

namespace {

constexpr const char* kUsage =
    "botclient --matchmaker URL --player ID [--scene NAME] [--scenario NAME] [--stay SECONDS]\n"
    "                 [--timeout SECONDS] [--walk] [--fire] [--watch] [--play]\n"
    "       botclient --road --player ID [--scene NAME] [--timeout SECONDS] [--windows] [--to-base]";
int Usage(const char* why) { return tools::Usage("botclient", kUsage, why); }

void Say(const std::string& line) {
  std::printf("botclient: %s\n", line.c_str());
  std::fflush(stdout);
}

struct Options {
  std::string matchmaker;
  std::string player;
  std::string scene = "TestLevel";
  std::string scenario = "TestLevel";
  double staySeconds = 5;
  double timeoutSeconds = 30;
  bool walk = false;
  bool fire = false;
  bool watch = false;
  bool play = false;
  bool road = false;
  bool windows = false;
  bool toBase = false;
};

// Gives a rig template a shipped rifle: the model under the weapon holder, with its animator, its
// visual parts and the weapon component. False when the assets are not there.
bool ArmRig(engine::GameObject& rig) {
  auto* settings = engine::Resources::Load<WeaponSettings>("Weapons/AK47");
  auto* controller = engine::Resources::Load<engine::AnimatorController>("Weapons/Animators/Rifle");
  engine::Transform* holder = FirstPersonRig::WeaponHolder(rig);
  if (settings == nullptr || controller == nullptr || holder == nullptr) return false;
  engine::GameObject* partsTemplate = engine::GameObject::CreateTemplate("RifleParts");
  auto* parts = partsTemplate->AddComponent<WeaponComponents>();
  for (auto [name, source] :
       {std::pair{"Main", &parts->mainAudioSource}, std::pair{"Reload", &parts->reloadAudioSource}}) {
    auto* audio = engine::GameObject::Create(name, partsTemplate->transform())->AddComponent<engine::AudioSource>();
    audio->SetPlayOnAwake(false);
    *source = audio;
  }
  parts->bulletSpawnPoint = engine::GameObject::Create("Spawn", partsTemplate->transform())->transform();
  engine::GameObject* model = engine::GameObject::Create("Rifle", holder);
  model->AddComponent<engine::Animator>()->SetRuntimeAnimatorController(controller);
  auto* loader = model->AddComponent<WeaponComponentsLoader>();
  loader->Prefab = parts;
  auto* weapon = model->AddComponent<FirstPersonWeaponController>();
  weapon->WeaponSettings = settings;
  weapon->WeaponComponentsLoader = loader;
  return true;
}

// The player's identity as matchmaking and the match server know it: logged in at once.
class BotPlayerData final : public EmptyPlayerDataConroller {
 public:
  std::string id;
  std::string ID() const override { return id; }
};

class BotClient final : public engine::Component, private VornhelmNetworkManager::SceneLoader {
 public:
  static constexpr double kPlayAfterSeconds = 2.0;
  // After the result, long enough for the result to be sent and shown.
  static constexpr double kLeaveAfterResultSeconds = 3.0;
  static constexpr double kLobbyStateInterval = 1.0;
  static constexpr double kStatusInterval = 10.0;
  Options options;

  void Start() override {
    VornhelmNetworkManager::SceneRoutes = this;
    engine::Task<void> run = Join();  // runs on; it ends the program itself
  }

  void OnDestroy() override {
    if (VornhelmNetworkManager::SceneRoutes == this) VornhelmNetworkManager::SceneRoutes = nullptr;
    if (_sceneLoadedHandler >= 0) engine::SceneManager::sceneLoaded().Remove(_sceneLoadedHandler);
  }

  void Update() override {
    const double now = engine::Time::realtimeSinceStartup();
    if (_manager && _connectedAt < 0 && _manager->client() != nullptr && _manager->client()->isConnected()) {
      _connectedAt = now;
      Say("connected");
    }
    // The server counts a player's reports once the launcher verified the player (about a
    // second after connecting): the bot starts to play after that.
    if (_connectedAt >= 0 && !_leaving && now - _connectedAt >= kPlayAfterSeconds) Play();
    if (options.watch) Watch();
    if (options.play && _connectedAt >= 0 && !_leaving) FollowMatch(now);
    if (_resultAt >= 0 && now - _resultAt >= kLeaveAfterResultSeconds) {
      Leave(0);
    } else if (_connectedAt >= 0 && now - _connectedAt >= options.staySeconds) {
      if (options.play) Say("no result within " + std::to_string(static_cast<int>(options.staySeconds)) + " s");
      Leave(options.play ? 1 : 0);
    } else if (_connectedAt < 0 && now >= options.timeoutSeconds) {
      Say("no connection within the time-out");
      Leave(1);
    }
  }

 private:
  // With a backend named in the environment the bot is a player of it: logged in by custom id
  // (its --player), its backend id is the one matchmaking and the match server know.
  engine::Task<bool> LogInToBackend() {
    const char* url = std::getenv("TARNBY_BACKEND_URL");
    if (url == nullptr || *url == '\0') co_return true;
    const char* ca = std::getenv("TARNBY_BACKEND_CA");
    engine::Backend::UseHttps({url, ca != nullptr ? ca : ""});
    if (const char* title = std::getenv("TARNBY_BACKEND_TITLE"); title != nullptr) {
      engine::Backend::Settings().titleId = title;
    }
    engine::Task<engine::BackendResult<engine::LoginResult>> login =
        engine::Backend::Client().LoginWithCustomId({.customId = options.player, .createAccount = true});
    engine::BackendResult<engine::LoginResult> result = co_await login;
    if (!result.ok()) {
      Say("no login: " + result.error()->Report());
      co_return false;
    }
    GetComponent<BotPlayerData>()->id = result->playerId;
    Say("logged in as " + result->playerId);
    co_return true;
  }

  engine::Task<void> Join() {
    engine::Ref<BotClient> self(this);
    engine::Task<bool> loggedIn = LogInToBackend();
    if (!co_await loggedIn) {
      if (self) Leave(1);
      co_return;
    }
    if (!self || _leaving) co_return;
    MatchmakingRequest request;
    request.ClientName = options.player;
    request.SortedMatchRequest.push_back({.Scene = options.scene, .Scenario = options.scenario});
    engine::Task<MatchConnectionInfo> start = Matchmaking::StartGame(request);
    MatchConnectionInfo info = co_await start;
    if (!self || _leaving) co_return;
    if (!info.IsSuccess()) {
      Say("no match: " + MatchConnectionInfo::ResultText(info.MessageResult));
      Leave(1);
      co_return;
    }
    const auto& address = info.MatchPublicInfo.Address;
    Say("match " + info.MatchPublicInfo.MatchPublicID + " at " + address.Host + ":" + std::to_string(address.Port));
    MatchmakingPlayerConroller::ClientSideInfo = info;
    VornhelmNetworkManager::MatchAddress = VornhelmNetworkManager::MatchServerAddress{address.Host, address.Port};
    engine::GameObject* rig = nullptr;
    if (options.fire || options.play) {
      rig = FirstPersonRig::CreateTemplate();
      if (!ArmRig(*rig)) Say("no rifle to fire: the weapon assets are missing");
    }
    if (!engine::SceneManager::IsSceneRegistered(options.scene)) {
      Say("no client scene \"" + options.scene + "\": joining without the level");
      _manager = MatchServerScene::Build(rig);
      co_return;
    }
    // The level's client twin, so that the server's scene objects find theirs here; its network
    // manager joins once it starts, with the bot's rig for the player.
    _rig = rig;
    _sceneLoadedHandler = engine::SceneManager::sceneLoaded().Add([self](engine::Scene&, engine::LoadSceneMode) {
      if (BotClient* bot = self.get()) bot->OnLevelLoaded();
    });
    engine::SceneManager::LoadScene(options.scene);
  }

  // Before the level's objects start: the manager takes the bot's player template.
  void OnLevelLoaded() {
    if (_manager || _leaving) return;
    engine::SceneManager::sceneLoaded().Remove(_sceneLoadedHandler);
    _sceneLoadedHandler = -1;
    auto* manager = engine::FindObjectOfType<VornhelmNetworkManager>();
    if (manager == nullptr) {
      Say("the scene \"" + options.scene + "\" has no network manager");
      Leave(1);
      return;
    }
    if (_rig != nullptr) {
      manager->playerTemplate = MatchServerScene::PlayerTemplate(_rig);
      botclient::CarryRigWeaponsInLoadout(*_rig);
    }
    _manager = manager;
  }

  // Once the own rig exists: walk and fire as asked.
  void Play() {
    if (_playing || !(options.walk || options.fire || options.play)) return;
    auto* state = engine::FindObjectOfType<FirstPersonState>();
    if (state == nullptr) return;  // the avatar builds the rig once it is the local player
    _playing = true;
    engine::ScriptedInput& input = engine::Input::Scripted();
    if (options.walk) input.SetAxis(engine::InputAxis::Vertical, 1.f);
    if (options.fire) input.SetKey(engine::KeyCode::Mouse0, true);
    // The aim takes the look and the trigger from here on.
    if (options.play) gameObject()->AddComponent<BotAim>()->errand().Say = Say;
  }

  // The lobby, the waves and the result of the match, as this client sees them.
  void FollowMatch(double now) {
    if (!_matchPlays && !_lobbyPending && now - _lobbyPostedAt >= kLobbyStateInterval) {
      _lobbyPostedAt = now;
      engine::Task<void> post = PostReady();  // runs on
    }
    // The match server hears it from the player too: it refuses commands until the launcher
    // has verified the player, so the bot says it again each second while the level prepares.
    LevelProgressManager* level = LevelProgressManager::instance();
    const bool preparing = level == nullptr || level->State() == LevelProgressManager::LevelProgress::Preparing;
    if (preparing && now - _readyCommandAt >= kLobbyStateInterval) {
      if (NetworkCommands* commands = LocalCommands()) {
        _readyCommandAt = now;
        commands->SetLobbyReady(true);
      }
    }
    // The wave as the HUD shows it, once its enemies are counted (the countdown has none).
    if (GameGUIManager* hud = GameplayHUD::Find()) {
      const GameplayHUD::Reading screen = GameplayHUD::Read(*hud);
      LevelProgressManager* progress = LevelProgressManager::instance();
      const int location = progress != nullptr ? progress->CurrentLocation() + 1 : 0;
      if (screen.wave && screen.enemies.value_or(0) > 0 && _shownWaves.insert({location, *screen.wave}).second)
        Say("wave " + std::to_string(*screen.wave) + " at location " + std::to_string(location));
    }
    if (now - _statusAt >= kStatusInterval) {
      _statusAt = now;
      SayStatus();
    }
    LevelProgressManager* progress = LevelProgressManager::instance();
    if (_resultAt < 0 && progress != nullptr) {
      const auto state = progress->State();
      if (state == LevelProgressManager::LevelProgress::Victory || state == LevelProgressManager::LevelProgress::Loss) {
        _resultAt = now;
        Say(std::string("result ") + (state == LevelProgressManager::LevelProgress::Victory ? "victory" : "loss"));
        if (auto* aim = GetComponent<BotAim>()) aim->SetEnabled(false);
      }
    }
  }

  // Where the bot is and what it makes of the enemies, so that a stalled wave can be read.
  void SayStatus() {
    auto* aim = GetComponent<BotAim>();
    std::string status = aim != nullptr ? aim->Status() : std::string();
    if (!status.empty()) Say(status);
    if (GameGUIManager* hud = GameplayHUD::Find()) Say(HudLine(GameplayHUD::Read(*hud)));
  }

  // "hud: wave 2, enemies left 5 of 12, ammunition 17/90, health 63": what the screen shows.
  static std::string HudLine(const GameplayHUD::Reading& screen) {
    const auto number = [](const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; };
    std::string line = "hud: wave " + number(screen.wave);
    if (screen.countdown) {
      line += ", next wave in " + number(screen.countdown) + " s";
    } else {
      line += ", enemies left " + number(screen.enemiesLeft()) + " of " + number(screen.enemies);
    }
    return line + ", ammunition " + number(screen.ammoInMag) + "/" + number(screen.ammoInPack) + ", health " +
           number(screen.health);
  }

  // This client's own player commands; null until its player object arrived.
  static NetworkCommands* LocalCommands() {
    for (NetworkCommands* commands : NetworkCommands::All()) {
      if (commands != nullptr && commands->isLocalPlayer()) return commands;
    }
    return nullptr;
  }

  engine::Task<void> PostReady() {
    engine::Ref<BotClient> self(this);
    _lobbyPending = true;
    std::optional<MatchLobbyInfo> lobby = co_await Matchmaking::LobbyState(1.f, true);
    if (!self) co_return;
    _lobbyPending = false;
    if (!lobby) {
      Say("the lobby did not answer; asking again");
      co_return;
    }
    if (!_saidReady) {
      _saidReady = true;
      Say("lobby ready");
    }
    if (lobby->State == MatchLobbyInfo::Play && !_matchPlays) {
      _matchPlays = true;
      Say("match plays");
    }
  }

  void Watch() {
    for (RemotePersonConroller* other : RemotePersonConroller::All()) {
      if (other == nullptr || other->isLocalPlayer()) continue;
      const std::string id = std::to_string(other->netId());
      Seen& seen = _seen.try_emplace(id, Seen{other->Position(), other->AtackIndex()}).first->second;
      if (!seen.moved && glm::length(other->Position() - seen.position) > 1.f) {
        seen.moved = true;
        Say("sees " + id + " move");
      }
      // A gun's fire shows as the avatar's shooting flag, a single blow or throw as its count.
      if (!seen.fired && (other->Shooting() || other->AtackIndex() != seen.atack)) {
        seen.fired = true;
        Say("sees " + id + " fire");
      }
    }
  }

  void Leave(int exitCode) {
    if (_leaving) return;
    _leaving = true;
    if (exitCode == 0) Say("leaving");
    if (_manager) _manager->StopClient();
    engine::Application::Quit(exitCode);
  }

  // The network manager's ways out of a match: a lost connection ends the bot.
  void Load(const MapsConfig::LevelInfo&) override {}
  void LoadBase() override {
    if (_leaving) return;
    Say("the connection closed");
    Leave(1);
  }

  struct Seen {
    engine::Vector3 position;
    int atack = 0;
    bool moved = false;
    bool fired = false;
  };

  engine::Ref<VornhelmNetworkManager> _manager;
  engine::GameObject* _rig = nullptr;  // a template: never destroyed by a scene change
  int _sceneLoadedHandler = -1;
  double _connectedAt = -1;
  bool _leaving = false;
  bool _playing = false;
  std::map<std::string, Seen> _seen;
  double _resultAt = -1;
  double _readyCommandAt = -1e9;
  double _statusAt = 0;
  double _lobbyPostedAt = -1e9;
  bool _lobbyPending = false;
  bool _saidReady = false;
  bool _matchPlays = false;
  std::set<std::pair<int, int>> _shownWaves;  // (location, wave)
};

extern "C" void OnQuitSignal(int) { engine::Engine::QuitFromSignal(); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    long long n = 0;
    auto text = [&](std::string& out) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
      out = argv[++i];
      return true;
    };
    auto seconds = [&](double& out) {
      if (i + 1 >= argc || !tools::ParseNumber(argv[++i], n) || n > 3600) return false;
      out = static_cast<double>(n);
      return true;
    };
    bool good = (arg == "--matchmaker" && text(options.matchmaker)) || (arg == "--player" && text(options.player)) ||
                (arg == "--scene" && text(options.scene)) || (arg == "--scenario" && text(options.scenario)) ||
                (arg == "--stay" && seconds(options.staySeconds)) ||
                (arg == "--timeout" && seconds(options.timeoutSeconds)) || (arg == "--walk" && (options.walk = true)) ||
                (arg == "--fire" && (options.fire = true)) || (arg == "--watch" && (options.watch = true)) ||
                (arg == "--play" && (options.play = true)) || (arg == "--road" && (options.road = true)) ||
                (arg == "--windows" && (options.windows = true)) || (arg == "--to-base" && (options.toBase = true));
    if (!good) return Usage(("bad or incomplete option " + arg).c_str());
  }
  if (options.road) {
    if (!options.matchmaker.empty()) return Usage("--road finds the matchmaking service through the game's setting");
    if (options.player.empty()) return Usage("--player is needed");
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
    return botclient::RunRoad(
        {options.player, options.scene, options.timeoutSeconds, options.windows, ArmRig, options.toBase});
  }
  if (options.matchmaker.empty() || options.player.empty()) return Usage("--matchmaker and --player are needed");
  if (options.matchmaker.back() != '/') options.matchmaker += '/';  // the player id follows directly

  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
  engine::Engine engine;
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(30);
  // What arming the rig loads (the weapon definitions, their controllers, sounds and icons)
  // and what the level's enemies name: the game's own asset kinds.
  GameProgram::RegisterAssetKinds();

  GameProgram::RegisterScenes(false);  // the levels' client twins
  GameMatchServices::Register();
  engine::GameObject* bot = engine::GameObject::Create("[BotClient]");
  engine::DontDestroyOnLoad(bot);
  bot->AddComponent<BotPlayerData>()->id = options.player;
  bot->AddComponent<MatchmakingConfig>()->MatchmakingHost = options.matchmaker;
  // The one input source the rig reads; its fire is the left mouse button.
  bot->AddComponent<PlayerInputController>()->UseMobileInput = false;
  bot->AddComponent<BotClient>()->options = options;
  return engine.Run();
}
