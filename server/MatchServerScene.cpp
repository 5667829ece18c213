#include "server/MatchServerScene.h"

#include "match/InTriggerController.h"
#include "net/NetworkCommands.h"
#include "platform/net/NetworkIdentity.h"
#include "player/AvatarAssembly.h"
#include "player/FirstPersonRig.h"
#include "server/MatchmakingPlayerConroller.h"

engine::GameObject* MatchServerScene::PlayerTemplate(engine::GameObject* rigTemplate) {
  engine::GameObject* player = engine::GameObject::CreateTemplate("MatchPlayer");
  player->AddComponent<engine::NetworkIdentity>();
  player->AddComponent<MatchmakingPlayerConroller>();
  player->AddComponent<NetworkCommands>();
  // The avatar builds the first-person rig for its owner and the third-person body elsewhere
  // (headless on the dedicated server, which hit-tests players on it).
  engine::GameObject* rig = rigTemplate != nullptr ? rigTemplate : FirstPersonRig::CreateTemplate();
  // The local player's side of the level's items and areas: what walks into a supply area asks
  // for its action, and what walks over an item takes it.
  if (rig->GetComponent<InTriggerController>() == nullptr) rig->AddComponent<InTriggerController>();
  AvatarAssembly::AddAvatar(*player, rig, AvatarAssembly::CreateThirdPersonBodyTemplate());
  return player;
}

VornhelmNetworkManager* MatchServerScene::Build(engine::GameObject* rigTemplate) {
  engine::GameObject* root = engine::GameObject::Create("[NetworkManager]");
  auto* manager = root->AddComponent<VornhelmNetworkManager>();
  manager->playerTemplate = PlayerTemplate(rigTemplate);
  return manager;
}
