// botclient: a headless stand-in of one player's client, for local runs and end-to-end tests.
// It asks the matchmaking service for a match of one level, joins the match server it names
// with the credentials it was given (the server checks them with its launcher), stays a while
// and leaves.
//
//   botclient --matchmaker URL --player ID [--scene NAME] [--scenario NAME] [--stay SECONDS]
//             [--timeout SECONDS]
//
// The level defaults to the test level ("TestLevel", scenario "TestLevel").
// Prints "botclient: match <id> at <host>:<port>", "botclient: connected" and
// "botclient: leaving". Exits 0 after leaving as planned; 1 when matchmaking gives no match or
// the connection fails, is lost or is not made within the time-out; 2 for a bad command line.
// SIGINT or SIGTERM leaves at once (exit 0).

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "matchmaking/GameMatchServices.h"
#include "matchmaking/MatchServerScene.h"
#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "matchmaking/MatchmakingPlayerConroller.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tools/common/ToolMain.h"

namespace {

constexpr const char* kUsage =
    "botclient --matchmaker URL --player ID [--scene NAME] [--scenario NAME] [--stay SECONDS]\n"
    "                 [--timeout SECONDS]";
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
};

// The player's identity as matchmaking and the match server know it: logged in at once.
class BotPlayerData final : public EmptyPlayerDataConroller {
 public:
  std::string id;
  std::string ID() const override { return id; }
};

class BotClient final : public engine::Component, private VornhelmNetworkManager::SceneLoader {
 public:
  Options options;

  void Start() override {
    VornhelmNetworkManager::SceneRoutes = this;
    engine::Task<void> run = Join();  // runs on; it ends the program itself
  }

  void OnDestroy() override {
    if (VornhelmNetworkManager::SceneRoutes == this) VornhelmNetworkManager::SceneRoutes = nullptr;
  }

  void Update() override {
    const double now = engine::Time::realtimeSinceStartup();
    if (_manager && _connectedAt < 0 && _manager->client() != nullptr && _manager->client()->isConnected()) {
      _connectedAt = now;
      Say("connected");
    }
    if (_connectedAt >= 0 && now - _connectedAt >= options.staySeconds) {
      Leave(0);
    } else if (_connectedAt < 0 && now >= options.timeoutSeconds) {
      Say("no connection within the time-out");
      Leave(1);
    }
  }

 private:
  engine::Task<void> Join() {
    engine::Ref<BotClient> self(this);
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
    _manager = MatchServerScene::Build();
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

  engine::Ref<VornhelmNetworkManager> _manager;
  double _connectedAt = -1;
  bool _leaving = false;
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
                (arg == "--timeout" && seconds(options.timeoutSeconds));
    if (!good) return Usage(("bad or incomplete option " + arg).c_str());
  }
  if (options.matchmaker.empty() || options.player.empty()) return Usage("--matchmaker and --player are needed");
  if (options.matchmaker.back() != '/') options.matchmaker += '/';  // the player id follows directly

  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
  engine::Engine engine;
  engine::Application::SetBatchMode(true);
  engine::Application::SetTargetFrameRate(30);

  GameMatchServices::Register();
  engine::GameObject* bot = engine::GameObject::Create("[BotClient]");
  engine::DontDestroyOnLoad(bot);
  bot->AddComponent<BotPlayerData>()->id = options.player;
  bot->AddComponent<MatchmakingConfig>()->MatchmakingHost = options.matchmaker;
  bot->AddComponent<BotClient>()->options = options;
  return engine.Run();
}
