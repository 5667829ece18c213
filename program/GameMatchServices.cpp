/*
 * Fills the static hooks through which match play and the avatars reach the network, the scene
 * loader and the windows, so that those lower layers need not include them. The hooks in
 * MatchServices answer questions or pass on requests, while those in RemotePersonConroller::links
 * carry damage and connection events. Each lambda looks up its target when it is called, so
 * Register can run before any player exists.
 */
#include "program/GameMatchServices.h"

#include "flow/LoadScene.h"
#include "foundations/Role.h"
#include "match/MatchServices.h"
#include "match/PlayersManager.h"
#include "net/NetworkCommands.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "player/RemotePersonConroller.h"
#include "server/GameServer.h"
#include "server/MatchmakingPlayerConroller.h"
#include "ui/ResultWindow.h"
#include "ui/UIManager.h"
#include "ui/UnitOverlays.h"

namespace {

// Accepts a null avatar, so callers test one result for both a missing avatar and an avatar
// without network commands.
NetworkCommands* CommandsOf(const RemotePersonConroller* avatar) {
  return avatar != nullptr ? avatar->GetComponent<NetworkCommands>() : nullptr;
}

}  // namespace

void GameMatchServices::Register() {
  // Match play's trigger, item and area requests go out through the local player's commands.
  NetworkCommands::HookTriggerReports();
  NetworkCommands::InstallItemSeams();
  MatchServices::LoadSelectedConfig = []() -> engine::Task<void> {
    // Both conditions must hold: with the configs loaded but no scenario current, the load runs
    // again. The empty callback is enough because the caller follows the returned task.
    if (LoadScene::ConfigsIsLoaded && LoadScene::CurrentConfig) return engine::CompletedTask();
    return LoadScene::ConfigsLoad([] {});
  };
  MatchServices::CurrentConfig = [] { return LoadScene::CurrentConfig; };
  // Null entries are skipped and an empty list counts as ready, so a caller that needs at least
  // one player must check that itself.
  MatchServices::EveryPlayerLobbyReady = [] {
    for (NetworkCommands* commands : NetworkCommands::All()) {
      if (commands != nullptr && !commands->LobbyReady()) return false;
    }
    return true;
  };
  MatchServices::PersonLobbyReady = [](const RemotePersonConroller* avatar) {
    NetworkCommands* commands = CommandsOf(avatar);
    return commands == nullptr || commands->LobbyReady();
  };
  // A null avatar counts as alive here, whereas the two item counts below give 0 for it.
  MatchServices::PersonAlive = [](const RemotePersonConroller* avatar) {
    return avatar == nullptr || avatar->Health() > 0;
  };
  MatchServices::PersonTakenItems = [](const RemotePersonConroller* avatar) {
    return avatar != nullptr ? static_cast<int>(avatar->TakenItems.size()) : 0;
  };
  MatchServices::PersonUnloadedItems = [](const RemotePersonConroller* avatar) {
    return avatar != nullptr ? avatar->UnloadedItemsCount() : 0;
  };
  MatchServices::SendRemainingWaves = [](int remaining) {
    // The role is tested first, so GameServer is reached only on a dedicated server; elsewhere the
    // number is dropped.
    if (Role::IsDedicatedServer()) GameServer::Instanse()->SendRemainingWaves(remaining);
  };
  MatchServices::DisableMenuCamera = [] {
    if (auto* manager = engine::FindObjectOfType<VornhelmNetworkManager>()) manager->DisableCamera();
  };
  MatchServices::CloseMatchConnection = [] { VornhelmNetworkManager::Close(); };
  // Its get button takes the player back to the home base.
  MatchServices::StartResult = [](const ResultStatistics& result) {
    engine::Task<engine::Ref<ResultWindow>> shown = UIManager::StartResult(result);
  };
  // A client's level progress makes one per boss unit.
  MatchServices::CreateBossHPBar = [](Unit* unit) { BossHPBarView::Create(unit); };
  MatchServices::FindPlayerIdentity = [](const std::string& clientId) -> engine::NetworkIdentity* {
    for (MatchmakingPlayerConroller* player : MatchmakingPlayerConroller::All()) {
      // An empty id must match nobody: without that test it would equal the id of a player whose
      // own ClientID is still empty.
      if (player != nullptr && !clientId.empty() && player->ClientID() == clientId) return player->netIdentity();
    }
    return nullptr;
  };

  RemotePersonConroller::links.serverDamage = [](RemotePersonConroller& avatar, engine::NetworkIdentity* target,
                                                 const DamageImpact& impact) {
    if (NetworkCommands* commands = CommandsOf(&avatar)) {
      commands->CalcDamageInServer(target, impact);
    } else {
      engine::Debug::LogError("A player's body was hit, but the player has no network commands", &avatar);
    }
  };
  RemotePersonConroller::links.watchOwnerDamage = [](RemotePersonConroller& avatar) {
    if (NetworkCommands* commands = CommandsOf(&avatar)) {
      // The handler outlives this call, so it holds a Ref and tests it on every hit instead of
      // keeping the plain reference.
      commands->OnTargetDamage.Add([owner = engine::Ref<RemotePersonConroller>(&avatar)](const DamageImpact& impact) {
        if (owner) owner->SetDamage(impact);
      });
    }
  };
  RemotePersonConroller::links.closeConnection = [] { VornhelmNetworkManager::Close(); };
  RemotePersonConroller::links.ownerMayReport = [](const RemotePersonConroller& avatar) {
    const auto* player = avatar.GetComponent<MatchmakingPlayerConroller>();
    // An avatar without a MatchmakingPlayerConroller may report; the player's own MayReport
    // decides only where there is one.
    return player == nullptr || player->MayReport();
  };
  PlayersManager::InstallForAvatars();
}
