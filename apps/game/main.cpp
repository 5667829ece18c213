// The one program: the phone client, or with "-batchmode" or "-server" the headless dedicated
// game server.
//
// Exit codes: 0 after a normal end or SIGINT/SIGTERM; the server also exits with 2 for options
// it cannot use, 3 when the level scene cannot be loaded and 4 when it cannot listen on its
// port. On a server the first SIGINT or SIGTERM stops the match and tells the launcher before
// quitting (within GameServer::kStopSeconds); a second one, or one that comes while a stopped
// match winds down, quits at once.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "backend/OnlineBackendSetup.h"
#include "config/HTTPConfigsController.h"
#include "foundations/CommandLineArgs.h"
#include "foundations/Role.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "program/GameMatchServices.h"
#include "program/GameProgram.h"
#include "server/GameServer.h"
#include "ui/UIManager.h"

namespace {

constexpr int kClientFrameRate = 60;
constexpr int kServerFrameRate = 10;

std::atomic<bool> g_server{false};
std::atomic<int> g_stopSignals{0};

extern "C" void OnQuitSignal(int) {
  if (g_server.load() && g_stopSignals.fetch_add(1) == 0) {
    GameServer::RequestStopFromSignal();
  } else {
    engine::Engine::QuitFromSignal();
  }
}

void ApplySettings() {
  // Where preferences and downloaded content live; the default is the user's data folder.
  if (const char* dataDir = std::getenv("TARNBY_DATA_DIR"); dataDir != nullptr && *dataDir != '\0') {
    engine::Application::SetPersistentDataPath(dataDir);
  }
  std::error_code error;
  std::filesystem::create_directories(engine::Application::persistentDataPath(), error);
  if (error) {
    engine::Debug::LogError(engine::Format("Can't create the data folder {0}: {1}",
                                           engine::Application::persistentDataPath().string(), error.message()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLineArgs::SetProcessArguments(argc, argv);
  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);

  engine::Engine engine;
  ApplySettings();
  GameProgram::RegisterAssetKinds();
  bool server = Role::StartedAsDedicatedServer();
  g_server.store(server);
  engine::Application::SetBatchMode(server);
  engine::Application::SetTargetFrameRate(server ? kServerFrameRate : kClientFrameRate);
  if (server) engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);  // one physics step a server frame
  engine::Debug::Log(server ? "Starting as dedicated server" : "Starting as client");

  if (server) {
    std::vector<std::string> problems = GameServer::OptionProblems();
    for (const std::string& problem : problems) engine::Debug::LogError(engine::Format("Server option: {0}", problem));
    if (!problems.empty()) {
      engine::Debug::LogError(engine::Format("The server does not start; exit code {0}", GameServer::kExitBadOptions));
      return GameServer::kExitBadOptions;
    }
  }

  GameMatchServices::Register();
  GameProgram::RegisterScenes(server);
  if (!server) backend::UseOnlineBackendFromEnvironment();  // else the offline store stands in
  // The client's windows; the dedicated server shows none, its stand-in logs every box.
  if (!server) UIManager::RegisterTemplates();
  engine::SceneManager::LoadScene("StartScene");
  if (server) {
    // Made here rather than placed in the scene, so that it forwards error lines too.
    GameServer::Instanse();
  } else {
    // The client's first gate: the remote configuration starts loading at once.
    HTTPConfigsController::Instanse();
  }
  int exitCode = engine.Run();
  engine::Debug::Log(engine::Format("Quit with exit code {0}", exitCode));
  return exitCode;
}
