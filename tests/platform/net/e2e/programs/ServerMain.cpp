// End-to-end server: listens on a free UDP port on ENet, prints it, and runs until SIGTERM
// (or 60 s, so that a lost test cannot leave it running).

#include <csignal>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkManager.h"
#include "tests/platform/net/e2e/programs/E2eGame.h"

namespace {

extern "C" void OnQuitSignal(int) { engine::Engine::QuitFromSignal(); }

class ServerManager : public engine::NetworkManager {
 protected:
  void OnServerConnect(engine::NetworkConnection& connection) override {
    e2e::Say("server: player joined " + connection.address());
  }
  void OnServerDisconnect(engine::NetworkConnection& connection) override {
    NetworkManager::OnServerDisconnect(connection);
    e2e::Say("server: player left");
  }
};

class Deadline : public engine::Component {
 public:
  void Update() override {
    if (engine::Time::realtimeSinceStartup() > 60.0) engine::Application::Quit(3);
  }
};

}  // namespace

int main() {
  // Handlers go in before the engine is built, so a signal during start-up does not end the
  // process by its default action.
  std::signal(SIGTERM, OnQuitSignal);
  std::signal(SIGINT, OnQuitSignal);
  engine::Engine engine;
  engine::GameObject* root = engine::GameObject::Create("server");
  auto* manager = root->AddComponent<ServerManager>();
  root->AddComponent<Deadline>();
  manager->playerTemplate = e2e::MakePlayerTemplate();
  // Port 0 lets the system choose a free one. The real number is known only after StartServer and
  // is read back from the server below.
  manager->networkPort = 0;
  if (!manager->StartServer()) return 2;
  engine::Application::SetTargetFrameRate(30);
  // The test waits for this text and starts the client with what follows it, so it is printed only
  // once the server listens and with the port last on the line.
  e2e::Say(engine::Format("server: listening on port {0}", manager->server()->port()));
  int code = engine.Run();
  manager->StopServer();
  return code;
}
