#pragma once
// The dedicated server's bootstrap: the same program runs headless as a match server when the
// launcher starts it with "-batchmode" or "-server". It reads the server's options, opens the
// launcher link, pings the launcher, forwards error lines to it, loads the level named by
// "-scene", and ends the process when the match is over or a stop is asked for.
//
//   game -batchmode -port 10001 -apiport 6127 -serverid <guid> -scene Farm:Night

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/Role.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/io/Guid.h"
#include "server/LocalServerAPIRequester.h"

// What the server's scene load needs of the scene loader: store the match selection and load
// the level scene. Fails (a faulted task or a throw) when the load cannot start.
class IServerSceneLoader {
 public:
  virtual ~IServerSceneLoader() = default;
  virtual engine::Task<void> LoadServerScene(std::string sceneName, std::string configSceneName,
                                             std::optional<std::string> scenario,
                                             std::optional<std::string> arrangement,
                                             std::optional<std::string> gamemode) = 0;
};

// The game's scene loader (LoadScene::LoadServerScene): the selection, the scenario and rules,
// then the level scene, which must be one the program registered.
class RegisteredSceneLoader final : public IServerSceneLoader {
 public:
  engine::Task<void> LoadServerScene(std::string sceneName, std::string configSceneName,
                                     std::optional<std::string> scenario, std::optional<std::string> arrangement,
                                     std::optional<std::string> gamemode) override;
};

// Whether the launcher answers; each change is said once, as a warning (never an error: error
// lines go to the launcher, and a launcher that is down must not be asked about itself).
class LauncherHealth {
 public:
  explicit LauncherHealth(std::uint16_t port) : _port(port) {}
  void Failed(const char* what, const std::exception& error);
  void Answered();
  bool down() const { return _down; }

 private:
  std::uint16_t _port;
  bool _down = false;
};

class GameServer : public engine::Component {
 public:
  static constexpr int kDefaultGamePort = 10000;
  static constexpr std::uint16_t kDefaultAPIPort = 6127;
  static constexpr float kFirstPingSeconds = 10.f;
  static constexpr float kPingIntervalSeconds = 30.f;
  // A level whose scene load (its configuration first) has not finished this long after it
  // started fails like one that cannot load: a server that cannot reach its configuration
  // mirrors would otherwise ping the launcher as healthy for ever without serving.
  static constexpr double kStartupDeadlineSeconds = 30.0;
  // Exit codes the launcher can tell apart.
  static constexpr int kExitBadOptions = 2;
  static constexpr int kExitSceneLoadFailed = 3;
  static constexpr int kExitCannotListen = 4;
  static constexpr int kExitNoServerKey = 5;  // "-server" without a usable key file

  // How long one launcher request may take, for links made from now on.
  static inline double LinkTimeoutSeconds = Provider::kDefaultTimeoutSeconds;
  // The longest a server takes to exit after SIGINT or SIGTERM: telling the launcher that the
  // match stopped (one request, at most its time-out) and a frame. A signal during the wind-down
  // of a stopped match quits at once. Whoever ends servers by signal waits at least this long
  // before it kills them.
  static constexpr double kStopSeconds = Provider::kDefaultTimeoutSeconds + 1.0;

  // A fixed server id for development; when not empty it is used instead of "-serverid".
  std::string ServerDebugID;

  // The live bootstrap, else the first in the loaded scenes, else a new "[GameServer]" object;
  // only one made here forwards error lines to the launcher.
  static GameServer* Instanse();

  // The command line asks for the dedicated server ("-batchmode" or "-server"): Role's reading,
  // which the bootstrap turns into the process's role when it wakes. Everyone else asks Role.
  static bool IsDedicatedServer() { return Role::StartedAsDedicatedServer(); }
  static bool RestartRoomIfZeroPlayers();
  // "-port", else 10000. A value that is no port is logged and gives the default.
  static int UNetPort();
  // "-apiport", else 6127. A value that is no port is logged and gives the default.
  static std::uint16_t APIPort();
  // ServerDebugID of the live bootstrap, else the "-serverid" kept from the first good read,
  // else that option; the empty GUID when there is none (a value that is no GUID is logged).
  static engine::Guid GetServerID();
  // What is wrong with the server's options, one line each; empty when they can be used.
  static std::vector<std::string> OptionProblems();

  // Fire and forget; without the launcher link does nothing.
  void SendRemainingWaves(int remainingWaves);

  // The scene loader the default scene load uses; null puts back the registered-scene loader.
  static void SetSceneLoader(std::shared_ptr<IServerSceneLoader> loader);
  // The scenario a level plays when "-scene" names it without one and there is no "-scenario":
  // the one its arrangement names as its default. Each level registers its own.
  static void SetDefaultScenario(const std::string& scene, std::string scenario);
  static std::optional<std::string> DefaultScenarioOf(const std::string& scene);

  // Tells the launcher the match is over, waits `delaySeconds` and quits with `exitCode`. A
  // launcher that fails or is missing is logged and the quit still comes. Only the first call
  // of a run acts; later ones return at once.
  static engine::Task<void> StopMatchAndQuit(double delaySeconds, int exitCode, std::string reason);
  static bool stopping() { return _stopping; }
  // For a caller with its own end-of-match steps, which end with `exitCode`: true for the first
  // one to ask in a run.
  static bool TryBeginStop(int exitCode = 0) {
    if (_stopping) return false;
    _stopping = true;
    _stopExitCode = exitCode;
    return true;
  }
  // The stop TryBeginStop began is called off (the launcher would not end the match yet): a
  // later stop may begin again.
  static void CancelStop() { _stopping = false; }

  // Async-signal-safe: the next frame stops the match and quits with exit code 0, or, when the
  // match is stopped already and the server winds down, quits at once with the stop's code.
  static void RequestStopFromSignal() { _signalStop.store(true); }

  // The launcher link, or null before the bootstrap woke (or after it was destroyed).
  static LocalServerAPIRequester* Requester();
  static const std::shared_ptr<LauncherHealth>& Health();

  // Clears the class-wide state between tests.
  static void ResetForTests();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct LogForwarder;

  engine::Routine PingRoutine();
  // Logs `line` and tells it to the launcher (`what` names a failure to), then stops the match
  // and quits with `exitCode`.
  static engine::Task<void> TellAndQuit(std::string line, const char* what, int exitCode, std::string reason);
  static engine::Task<void> DefaultSceneLoad();
  void SubscribeToLog();

  static inline engine::Ref<GameServer> _instanse;
  static inline engine::Guid _saticServerID;
  static inline std::shared_ptr<LocalServerAPIRequester> _requester;
  static inline std::shared_ptr<LauncherHealth> _health;
  static inline std::shared_ptr<IServerSceneLoader> _sceneLoader;
  static inline std::map<std::string, std::string> _defaultScenarios;
  static inline bool _stopping = false;
  static inline int _stopExitCode = 0;
  static inline std::atomic<bool> _signalStop{false};

  std::shared_ptr<LogForwarder> _forwarder;
  int _logCallback = 0;
};
