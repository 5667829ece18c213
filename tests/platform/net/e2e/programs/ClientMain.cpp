// End-to-end client: connects to 127.0.0.1:<port>, sends one command and quits with 0 once the
// synchronised score, the remote call and the targeted call have all come back; 1 after 20 s
// without them, 2 when the connection closes first.

#include <cstdlib>
#include <string>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "tests/platform/net/e2e/programs/E2eGame.h"

namespace {

class ClientManager : public engine::NetworkManager {
 protected:
  void OnClientConnect(engine::NetworkConnection&) override { e2e::Say("client: connected"); }
  void OnClientDisconnect(engine::NetworkConnection& connection) override {
    NetworkManager::OnClientDisconnect(connection);
    e2e::Say("client: disconnected");
    engine::Application::Quit(2);
  }
};

class Driver : public engine::Component {
 public:
  // Set by main right after the component is made and before Run, because Update reaches through
  // it without a null check.
  ClientManager* manager = nullptr;

  void Update() override {
    if (engine::Time::realtimeSinceStartup() > 20.0) engine::Application::Quit(1);
    e2e::ScorePlayer* player = LocalPlayer();
    if (player == nullptr) return;
    if (!_sent) {
      e2e::Say("client: got my player");
      player->CmdScore(42, "Ann");
      _sent = true;
    }
    // The server doubles the 42 that was sent, so 84 proves the value went there and back. Both
    // counters must be exactly 1: a call that had already arrived twice would keep this false
    // until the time limit.
    if (player->sync().score == 84 && player->sync().name == "Ann" && player->scoredCalls == 1 && player->acks == 1) {
      e2e::Say("client: done");
      engine::Application::Quit(0);
    }
  }

 private:
  // Null until the client exists and the server's player object has arrived, so Update simply
  // tries again next frame. The object is looked up each time and no pointer to it is kept.
  e2e::ScorePlayer* LocalPlayer() const {
    if (manager->client() == nullptr) return nullptr;
    for (engine::NetworkIdentity* identity : manager->client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity->GetComponent<e2e::ScorePlayer>();
    }
    return nullptr;
  }
  bool _sent = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 4;
  engine::Engine engine;
  engine::GameObject* root = engine::GameObject::Create("client");
  auto* manager = root->AddComponent<ClientManager>();
  root->AddComponent<Driver>()->manager = manager;
  manager->playerTemplate = e2e::MakePlayerTemplate();
  manager->networkAddress = "127.0.0.1";
  manager->networkPort = static_cast<std::uint16_t>(std::atoi(argv[1]));
  if (manager->StartClient() == nullptr) return 5;
  int code = engine.Run();
  // The exit code is already in hand, so a disconnect reported while the client stops cannot turn
  // a 0 into a 2.
  manager->StopClient();
  return code;
}
