#include "matchmaking/MatchServerScene.h"

#include "matchmaking/GameServer.h"
#include "matchmaking/MatchmakingPlayerConroller.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"

engine::NetworkManager* MatchServerScene::Build() {
  engine::GameObject* player = engine::GameObject::CreateTemplate("MatchPlayer");
  player->AddComponent<engine::NetworkIdentity>();
  player->AddComponent<MatchmakingPlayerConroller>();

  engine::GameObject* root = engine::GameObject::Create("[NetworkManager]");
  auto* manager = root->AddComponent<engine::NetworkManager>();
  manager->networkPort = static_cast<std::uint16_t>(GameServer::UNetPort());
  manager->playerTemplate = player;
  if (manager->StartServer()) {
    engine::Debug::Log(engine::Format("Serving the game on UDP port {0}", manager->server()->port()));
  } else {
    engine::Debug::LogError(engine::Format("Can't listen on the game port {0}", manager->networkPort));
    GameServer::StopMatchAndQuit(0, GameServer::kExitCannotListen, "the game port is taken");
  }
  return manager;
}
