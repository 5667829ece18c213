// The one program: the phone client, or with "-batchmode" or "-server" the headless dedicated
// game server. Ends cleanly with exit code 0 on SIGINT or SIGTERM.

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "config/HTTPConfigsController.h"
#include "foundations/CommandLineArgs.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace {

constexpr int kClientFrameRate = 60;
constexpr int kServerFrameRate = 10;

extern "C" void OnQuitSignal(int) { engine::Engine::QuitFromSignal(); }

void RegisterScenes() {
  // The first scene; its controller comes with the game flow.
  engine::SceneManager::RegisterScene("StartScene", [](engine::Scene&) {});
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
  CommandLineArgs* args = CommandLineArgs::Instanse();
  bool server = args->HasSwitch("-batchmode") || args->HasSwitch("-server");
  engine::Application::SetBatchMode(server);
  engine::Application::SetTargetFrameRate(server ? kServerFrameRate : kClientFrameRate);
  if (server) engine::Time::SetFixedDeltaTime(1.f / kServerFrameRate);  // one physics step a server frame
  engine::Debug::Log(server ? "Starting as dedicated server" : "Starting as client");

  RegisterScenes();
  engine::SceneManager::LoadScene("StartScene");
  if (!server) {
    // The client's first gate: the remote configuration starts loading at once.
    HTTPConfigsController::Instanse();
  }
  int exitCode = engine.Run();
  engine::Debug::Log(engine::Format("Quit with exit code {0}", exitCode));
  return exitCode;
}
