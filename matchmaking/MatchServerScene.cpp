/*
 * Builds the root object with the network manager and gives it a player template that carries the
 * network identity, the connection controller and the player's commands, so that these come
 * together on one object.
 */
#include "matchmaking/MatchServerScene.h"

#include "matchmaking/MatchmakingPlayerConroller.h"
#include "net/NetworkCommands.h"
#include "platform/net/NetworkIdentity.h"

engine::GameObject* MatchServerScene::PlayerTemplate() {
  engine::GameObject* player = engine::GameObject::CreateTemplate("MatchPlayer");
  player->AddComponent<engine::NetworkIdentity>();
  player->AddComponent<MatchmakingPlayerConroller>();
  player->AddComponent<NetworkCommands>();
  return player;
}

VornhelmNetworkManager* MatchServerScene::Build() {
  engine::GameObject* root = engine::GameObject::Create("[NetworkManager]");
  auto* manager = root->AddComponent<VornhelmNetworkManager>();
  manager->playerTemplate = PlayerTemplate();
  return manager;
}
