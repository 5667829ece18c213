/*
 * Runs the process side of a dedicated match server: it reads ports, id and scenes from the
 * command line, keeps a link to a launcher and loads the level. Awake makes the requester and the
 * launcher health first, because log forwarding, pings and the stop message all use that link, and
 * it fills in the network manager's settings before the scene load starts. Calls to the launcher
 * catch their own exceptions, so a missing launcher does not end the match. Fatal start-up
 * problems go through TellAndQuit into StopMatchAndQuit, which informs the launcher before the
 * process quits.
 */
#include "server/GameServer.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "flow/LoadScene.h"
#include "foundations/CommandLineArgs.h"
#include "foundations/Role.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/Singleton.h"
#include "platform/core/TaskScheduler.h"
#include "seams/Performance.h"
#include "server/ServerRewardController.h"

namespace {

// The whole text must be the number. from_chars stops at the first character it cannot use, so
// "77x" leaves `end` short of the text and gives nullopt, as do an empty text and an overflow.
std::optional<long> ParseWhole(const std::string& text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The option's value as a port, or why it is none; nullopt/empty when the option is absent.
struct PortRead {
  // An option that is present fills exactly one of the two fields.
  std::optional<long> port;
  std::string problem;
};
PortRead ReadPort(const char* name, long least) {
  PortRead read;
  std::optional<std::string> text = CommandLineArgs::Instanse()->GetOption(name);
  if (!text) return read;
  std::optional<long> value = ParseWhole(*text);
  // Checked while still a long: 70000 is refused here, where a cast to 16 bits would turn it into
  // port 4464.
  if (!value || *value < least || *value > 65535) {
    read.problem = engine::Format("{0} \"{1}\" is no port ({2} to 65535)", name, *text, least);
  } else {
    read.port = value;
  }
  return read;
}

// The parameters are taken by value because callers do not wait for this task: its frame has to
// own the requester, the health and the text until the answer comes.
engine::Task<void> ForwardLine(std::shared_ptr<LocalServerAPIRequester> requester,
                               std::shared_ptr<LauncherHealth> health, std::string text) {
  try {
    co_await requester->WriteMessage(text);
    health->Answered();
  } catch (const std::exception& error) {
    health->Failed("log lines", error);
  }
}

engine::Task<void> Ping(std::shared_ptr<LocalServerAPIRequester> requester, std::shared_ptr<LauncherHealth> health,
                        engine::Guid serverId) {
  try {
    co_await requester->PingLaucnher(serverId);
    health->Answered();
  } catch (const std::exception& error) {
    health->Failed("its ping", error);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

engine::Task<void> RegisteredSceneLoader::LoadServerScene(std::string sceneName, std::string configSceneName,
                                                          std::optional<std::string> scenario,
                                                          std::optional<std::string> arrangement,
                                                          std::optional<std::string> gamemode) {
  return LoadScene::LoadServerScene(std::move(sceneName), std::move(configSceneName), std::move(scenario),
                                    std::move(arrangement), std::move(gamemode));
}

// Only the step from answering to not answering is logged. Pings repeat for the whole run, so
// without the flag an absent launcher would fill the log.
void LauncherHealth::Failed(const char* what, const std::exception& error) {
  if (_down) return;
  _down = true;
  engine::Debug::LogWarning(engine::Format(
      "No launcher answers on {0}:{1} ({2}: {3}); going on without it, and saying so again only once it has "
      "answered",
      LocalServerAPIRequester::kHost, _port, what, error.what()));
}

// Every successful call ends up here, so it stays silent unless a failure came before.
void LauncherHealth::Answered() {
  if (!_down) return;
  _down = false;
  engine::Debug::Log(engine::Format("The launcher on {0}:{1} answers again", LocalServerAPIRequester::kHost, _port));
}

// ---------------------------------------------------------------------------------------------

// Error and exception lines to the launcher. Lines may come from any thread; requests start on
// the main thread. A failed forward only warns (warnings are not forwarded), so it cannot loop.
struct GameServer::LogForwarder {
  // Shared with each request under way, so both outlive this forwarder if it goes first.
  std::shared_ptr<LocalServerAPIRequester> requester;
  std::shared_ptr<LauncherHealth> health;
  engine::MainThreadDispatcher* dispatcher = nullptr;
  engine::TaskScheduler* scheduler = nullptr;

  void Take(const engine::LogEntry& entry) {
    const char* kind = entry.type == engine::LogType::Error       ? "Error"
                       : entry.type == engine::LogType::Exception ? "Exception"
                                                                  : nullptr;
    if (kind == nullptr) return;
    std::string text = engine::Format("{0}: {1} {2}", kind, entry.message, entry.stackTrace);
    if (scheduler->IsMainThread()) {
      ForwardLine(requester, health, std::move(text));
    } else {
      // The posted lambda holds its own copies and not `this`, since the forwarder may be gone by
      // the time the main thread runs it.
      dispatcher->Post(
          [requester = requester, health = health, text = std::move(text)] { ForwardLine(requester, health, text); });
    }
  }
};

GameServer* GameServer::Instanse() {
  if (GameServer* live = _instanse.get()) return live;
  engine::SingletonOptions<GameServer> options;
  // Awake does not subscribe to the log itself; an instance made here does so through this hook,
  // which needs the requester that Awake makes.
  options.onCreated = [](GameServer& made) { made.SubscribeToLog(); };
  return engine::Singleton<GameServer>::Get(options);
}

bool GameServer::RestartRoomIfZeroPlayers() { return CommandLineArgs::Instanse()->HasSwitch("-restart_room"); }

// An absent option gives the default port silently; an unusable one is logged as an error and
// gives the default too, so a bad value does not stop the server here.
int GameServer::UNetPort() {
  PortRead read = ReadPort("-port", 1);
  if (!read.problem.empty()) {
    engine::Debug::LogError(engine::Format("{0}; the game port is {1}", read.problem, kDefaultGamePort));
  }
  return static_cast<int>(read.port.value_or(kDefaultGamePort));
}

std::uint16_t GameServer::APIPort() {
  PortRead read = ReadPort("-apiport", 1);
  if (!read.problem.empty()) {
    engine::Debug::LogError(engine::Format("{0}; the launcher port is {1}", read.problem, kDefaultAPIPort));
  }
  // A port from the option is within 1 to 65535 by now, so the narrowing loses nothing.
  return static_cast<std::uint16_t>(read.port.value_or(kDefaultAPIPort));
}

// The sources in order: the live instance's ServerDebugID, the id cached earlier, then -serverid.
// A debug id that does not parse is logged and passed over. Without a usable source the result is
// the empty id.
engine::Guid GameServer::GetServerID() {
  if (GameServer* live = _instanse.get(); live != nullptr && !live->ServerDebugID.empty()) {
    if (std::optional<engine::Guid> debugId = engine::Guid::Parse(live->ServerDebugID)) return *debugId;
    engine::Debug::LogError(engine::Format("ServerDebugID \"{0}\" is no GUID", live->ServerDebugID));
  }
  if (!_saticServerID.IsEmpty()) return _saticServerID;
  std::optional<std::string> text = CommandLineArgs::Instanse()->GetOption("-serverid");
  if (!text) return {};
  std::optional<engine::Guid> id = engine::Guid::Parse(*text);
  if (!id) {
    engine::Debug::LogError(engine::Format("-serverid \"{0}\" is no GUID; the server has no id", *text));
    return {};
  }
  // Only a parsed id is cached; after a missing or bad option the next call reads the command line
  // again.
  _saticServerID = *id;
  return *id;
}

// Gathers the problems as texts instead of logging them, so that one call reports them all. An
// empty list means that these checks found nothing.
std::vector<std::string> GameServer::OptionProblems() {
  std::vector<std::string> problems;
  for (const char* name : {"-port", "-apiport"}) {
    if (PortRead read = ReadPort(name, 1); !read.problem.empty()) problems.push_back(read.problem);
  }
  CommandLineArgs* args = CommandLineArgs::Instanse();
  if (std::optional<std::string> id = args->GetOption("-serverid"); id && !engine::Guid::Parse(*id)) {
    problems.push_back(engine::Format("-serverid \"{0}\" is no GUID", *id));
  }
  // An option standing last has no value.
  const std::vector<std::string>& line = args->CommandLine;
  if (!line.empty()) {
    for (const char* name : {"-port", "-apiport", "-serverid", "-scene", "-scenario", "-arrangement", "-gamemode"}) {
      if (line.back() == name) problems.push_back(engine::Format("{0} has no value", name));
    }
  }
  return problems;
}

void GameServer::SendRemainingWaves(int remainingWaves) {
  if (!_requester) return;
  // The lambda captures nothing and takes everything as parameters: those are copied into the
  // coroutine's frame, while captures would vanish with the temporary lambda at the first
  // suspension.
  [](std::shared_ptr<LocalServerAPIRequester> requester, std::shared_ptr<LauncherHealth> health, engine::Guid serverId,
     int waves) -> engine::Task<void> {
    try {
      co_await requester->ServerRemainingWaves(serverId, waves);
      health->Answered();
    } catch (const std::exception& error) {
      health->Failed("the remaining waves", error);
    }
  }(_requester, _health, GetServerID(), remainingWaves);
}

// Counts for a DefaultSceneLoad that starts later, as a running one keeps its own copy. Null
// brings back the RegisteredSceneLoader.
void GameServer::SetSceneLoader(std::shared_ptr<IServerSceneLoader> loader) { _sceneLoader = std::move(loader); }

void GameServer::SetDefaultScenario(const std::string& scene, std::string scenario) {
  _defaultScenarios[scene] = std::move(scenario);
}

// The last resort for a scenario: asked only when neither the -scene value nor -scenario names
// one.
std::optional<std::string> GameServer::DefaultScenarioOf(const std::string& scene) {
  auto found = _defaultScenarios.find(scene);
  if (found == _defaultScenarios.end()) return std::nullopt;
  return found->second;
}

// Borrowed pointer, null until Awake has made the requester.
LocalServerAPIRequester* GameServer::Requester() { return _requester.get(); }

// Made on first use so that it can be asked for before Awake. Awake puts a new object in its
// place, so fetch it anew rather than keep it.
const std::shared_ptr<LauncherHealth>& GameServer::Health() {
  if (!_health) _health = std::make_shared<LauncherHealth>(APIPort());
  return _health;
}

// Clears the state that outlives a single GameServer object. The log callback is left to
// OnDestroy.
void GameServer::ResetForTests() {
  _instanse.reset();
  _saticServerID = {};
  _requester.reset();
  _health.reset();
  _sceneLoader.reset();
  _defaultScenarios.clear();
  _stopping = false;
  _stopExitCode = 0;
  _signalStop.store(false);
}

engine::Task<void> GameServer::StopMatchAndQuit(double delaySeconds, int exitCode, std::string reason) {
  // A refused stop returns before anything is logged, sent or quit.
  if (!TryBeginStop(exitCode)) co_return;
  engine::Debug::Log(engine::Format("Stopping the match: {0}", reason));
  engine::Guid serverId = GetServerID();
  if (!_requester) {
    engine::Debug::LogWarning("No launcher link: nobody is told that the match stopped");
  } else {
    try {
      co_await _requester->ServerStopMatch(serverId);
    } catch (const std::exception& error) {
      // Still quit: a server that nobody can stop would live for ever.
      engine::Debug::LogWarning(engine::Format("The launcher did not take the end of the match: {0}", error.what()));
    }
  }
  // The delay begins once the launcher call has ended, well or badly, so the two times add up;
  // zero or less skips it.
  if (delaySeconds > 0) co_await engine::Delay(delaySeconds);
  engine::Application::Quit(exitCode);
}

void GameServer::SubscribeToLog() {
  // Subscribes at most once, and not without a requester, as the lines would have nowhere to go.
  if (_logCallback != 0 || !_requester) return;
  engine::TaskScheduler& scheduler = engine::TaskScheduler::Current();
  _forwarder = std::make_shared<LogForwarder>(LogForwarder{
      .requester = _requester, .health = Health(), .dispatcher = &scheduler.dispatcher(), .scheduler = &scheduler});
  // The callback holds only a weak reference. Once OnDestroy drops the forwarder, a line logged on
  // another thread finds nothing to call, while a lock already taken keeps the forwarder alive
  // until Take returns.
  std::weak_ptr<LogForwarder> weak = _forwarder;
  _logCallback = engine::Debug::AddLogCallback([weak](const engine::LogEntry& entry) {
    if (std::shared_ptr<LogForwarder> forwarder = weak.lock()) forwarder->Take(entry);
  });
}

void GameServer::Awake() {
  // A second instance leaves before it can replace the requester and health that the first one
  // uses.
  if (GameServer* live = _instanse.get(); live != nullptr && live != this) {
    engine::Destroy(gameObject());
    return;
  }
  _instanse = this;
  _requester = std::make_shared<LocalServerAPIRequester>(APIPort(), LinkTimeoutSeconds);
  _health = std::make_shared<LauncherHealth>(_requester->port());
  if (IsDedicatedServer()) {
    Role::SetProcess(Role::Process::DedicatedServer);
    Performance::SetServerPerformance();
    // What the level's network manager starts the server with.
    VornhelmNetworkManager::DedicatedServer.UNetPort = static_cast<std::uint16_t>(UNetPort());
    VornhelmNetworkManager::DedicatedServer.RestartRoomIfZeroPlayers = RestartRoomIfZeroPlayers();
    VornhelmNetworkManager::DedicatedServer.CannotListen = [] {
      StopMatchAndQuit(0, kExitCannotListen, "the game port is taken");
    };
    // Has to survive the level load, or the pings and the signal check in Update would end with
    // the old scene.
    engine::DontDestroyOnLoad(gameObject());
    StartRoutine(PingRoutine());
    if (ServerRewardController::GrantsToBackend()) {
      ServerRewardController::UseBackendFromEnvironment();
      std::string why;
      if (!ServerRewardController::InitEditorKeys(&why)) {
        // A match that can book nothing is not played.
        TellAndQuit(engine::Format("The server cannot grant rewards: {0}; exit code {1}", why, kExitNoServerKey),
                    "the missing server key", kExitNoServerKey, "the server key file can't be used");
        // Skips DefaultSceneLoad, so no level starts while TellAndQuit winds the process down.
        return;
      }
    }
  } else {
    engine::Destroy(gameObject());
  }
  // Not awaited: the load goes on as its own task after Awake returns and deals with its own
  // failures.
  DefaultSceneLoad();
}

// Each message is awaited in turn, so the launcher gets the cause before the end of the match. A
// failed write is only noted in the health, and the stop goes ahead.
engine::Task<void> GameServer::TellAndQuit(std::string line, const char* what, int exitCode, std::string reason) {
  engine::Debug::LogWarning(line);  // the launcher hears it below, once
  if (_requester) {
    try {
      co_await _requester->WriteMessage(line);
    } catch (const std::exception& error) {
      _health->Failed(what, error);
    }
  }
  co_await StopMatchAndQuit(0, exitCode, std::move(reason));
}

void GameServer::Update() {
  // exchange reads and clears the flag in one step, so a request is handled once and one arriving
  // just afterwards is kept for the next frame.
  if (!_signalStop.exchange(false)) return;
  if (_stopping) {
    // Whoever sent it will not wait out the wind-down.
    engine::Debug::Log("Asked to stop while winding down: quitting now");
    engine::Application::Quit(_stopExitCode);
    return;
  }
  StopMatchAndQuit(0, 0, "the process was asked to stop");
}

void GameServer::OnDestroy() {
  // The callback is removed first so that new lines stop coming, then the forwarder is released.
  // An id of 0 means not subscribed.
  if (_logCallback != 0) engine::Debug::RemoveLogCallback(_logCallback);
  _logCallback = 0;
  _forwarder.reset();
}

engine::Routine GameServer::PingRoutine() {
  co_await engine::WaitForSecondsRealtime{kFirstPingSeconds};
  while (true) {
    // Started without waiting, so a slow launcher does not shift the next ping. The id is looked
    // up again each round.
    if (_requester) Ping(_requester, Health(), GetServerID());
    co_await engine::WaitForSecondsRealtime{kPingIntervalSeconds};
  }
}

engine::Task<void> GameServer::DefaultSceneLoad() {
  // A copy, because `value` below refers into it across the waits.
  const std::vector<std::string> args = CommandLineArgs::Instanse()->CommandLine;
  std::optional<std::string> scenario, arrangement, gamemode;
  // Starts at 1 to pass over the program name and stops one short of the end, since an option
  // needs a value after it. Of a repeated option the last one wins.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-scenario") scenario = args[i + 1];
    if (args[i] == "-arrangement") arrangement = args[i + 1];
    if (args[i] == "-gamemode") gamemode = args[i + 1];
  }
  std::shared_ptr<IServerSceneLoader> loader = _sceneLoader;
  if (!loader) loader = std::make_shared<RegisteredSceneLoader>();
  // Scenes load one after another in command line order; the next starts only when the one before
  // has loaded.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != "-scene") continue;
    const std::string& value = args[i + 1];
    std::size_t colon = value.find(':');
    // "-scene Town:Night" gives the name "Town", the scene "Server.Town" and the scenario "Night",
    // which beats -scenario. Without a colon the whole value is the name.
    std::string name = value.substr(0, colon);
    std::optional<std::string> sceneScenario = scenario;
    if (colon != std::string::npos) sceneScenario = value.substr(colon + 1);
    if (!sceneScenario) sceneScenario = DefaultScenarioOf(name);
    std::string failure;
    engine::Task<void> load;
    // A loader may throw before it returns a task, or return a task that faults later; both end up
    // as text in `failure`.
    try {
      load = loader->LoadServerScene("Server." + name, name, sceneScenario, arrangement, gamemode);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (failure.empty() && !load.IsCompleted()) {
      // Whichever ends first wakes this task, so a load that never completes cannot hold the
      // server for ever. Each scene gets the full deadline.
      engine::Task<engine::Task<void>> first =
          engine::WhenAny(std::vector<engine::Task<void>>{load, engine::Delay(kStartupDeadlineSeconds)});
      co_await first;
      if (!load.IsCompleted()) {
        failure = engine::Format("the level did not load within {0} s (its configuration did not arrive)",
                                 kStartupDeadlineSeconds);
      }
    }
    // Covers a load that faulted at once as well as one that faulted during the wait.
    if (failure.empty() && load.IsFaulted()) {
      try {
        std::rethrow_exception(load.Exception());
      } catch (const std::exception& error) {
        failure = error.what();
      } catch (...) {
        failure = "an error that is no exception";
      }
    }
    if (failure.empty()) continue;
    engine::Task<void> told =
        TellAndQuit(engine::Format("LoadScene \"Server.{0}\" Exception: {1}", value, failure), "the failed scene load",
                    kExitSceneLoadFailed, "the level scene could not be loaded");
    // The first failure ends the loop, so later -scene options are not tried.
    co_await told;
    co_return;
  }
}
