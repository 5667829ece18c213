#pragma once
// The per-player networked object that carries a match's client-to-server commands. The
// server runs each command on its copy of the sending player's object, so "this player" in
// every server step is the player whose connection sent it.

#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "units/DamageImpact.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"

class NetworkCommands : public engine::NetworkBehaviour, public IImpactSender {
 public:
  // The side every player fights on.
  static constexpr Damageable::UnitSide kPlayersSide = Damageable::UnitSide::Peoples;
  // What a client's hit may carry; the server refuses anything outside.
  static inline float MaxDamagePerHit = 10000.f;
  static inline float MaxDamageArmorK = 100.f;  // armour factors lie in (0, MaxDamageArmorK]

  // The local player's instance, found once and kept; null (logged) before it exists.
  static NetworkCommands* LocalPlayer();
  static const std::vector<NetworkCommands*>& All();

  // Match play's senders, filled with the local player's commands when the program starts: the
  // network triggers' reports, and the portable items' and areas' requests.
  static void HookTriggerReports();
  static void InstallItemSeams();

  bool LobbyReady() const { return _sync.ready; }
  // Sends the lobby-ready flag to the server.
  void SetLobbyReady(bool ready) { SendCommand(kCmdLobbyReady, ready); }

  // Client: sends a hit on `id` to the server as the damage command.
  void SendImpactMessageFromClientToServer(engine::NetworkIdentity* id, const DamageImpact& impact) override;
  bool IsLocalSender() const override { return isLocalPlayer(); }
  // Server: applies a hit on `id` dealt by this player and credits this player's record.
  void CalcDamageInServer(engine::NetworkIdentity* id, const DamageImpact& impact) override;
  // Server: a hit on this player, for this player's own client to apply.
  void TargetSetDamage(engine::NetworkConnection* connection, const DamageImpact& impact) {
    SendTargetRpc(kTargetSetDamage, connection, impact);
  }

  // Raised on the hit player's client by TargetSetDamage; the avatar's damage sink applies it.
  engine::Event<DamageImpact> OnTargetDamage;

  void OnStartClient() override;
  void OnNetworkDestroy() override;

 protected:
  struct SyncState {
    bool ready = false;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::ready>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ServerLobbyReady(bool ready);
  engine::Routine ApplyReadyOnceVerified();
  // On a dedicated server only a player the launcher verified plays (a kicked one no longer is):
  // false, with the refusal line, for anyone else.
  bool SenderMayPlay() const;
  void ServerSetDamage(engine::NetworkIdentity* id, DamageImpact impact);
  void ClientSetDamage(DamageImpact impact) { OnTargetDamage.Invoke(impact); }
  // Why a client's impact cannot be taken; empty when it can.
  static const char* ImpactProblem(const DamageImpact& impact);

  static inline const engine::Command<&NetworkCommands::ServerLobbyReady> kCmdLobbyReady{"CmdLobbyReady"};
  static inline const engine::Command<&NetworkCommands::ServerSetDamage> kCmdSetDamage{"CmdSetDamage"};
  static inline const engine::TargetRpc<&NetworkCommands::ClientSetDamage> kTargetSetDamage{"TargetSetDamage"};

  SyncState _sync;
  bool _readyAsked = false;  // the last readiness an unverified player sent
  bool _readyWaits = false;
  engine::Ref<engine::NetworkIdentity> _identity;

  // Network triggers (NetworkCommandsTriggers.cpp): the local player's entries into and exits
  // from trigger volumes. The server refuses, with one line each, a trigger it does not know
  // or that is not active, and an exit of this player with no entry before it.
 public:
  void CmdEnterNetworkTrigger(engine::NetworkIdentity* trigger);
  void CmdExitNetworkTrigger(engine::NetworkIdentity* trigger);

 private:
  void ServerEnterNetworkTrigger(engine::NetworkIdentity* id);
  void ServerExitNetworkTrigger(engine::NetworkIdentity* id);
  // The trigger a command names, or null with the command's line.
  class NetworkTrigger* TriggerOfCommand(engine::NetworkIdentity* id, const char* command) const;

  static inline const engine::Command<&NetworkCommands::ServerEnterNetworkTrigger> kCmdEnterNetworkTrigger{
      "CmdEnterNetworkTrigger"};
  static inline const engine::Command<&NetworkCommands::ServerExitNetworkTrigger> kCmdExitNetworkTrigger{
      "CmdExitNetworkTrigger"};

  // Portable items and areas (NetworkCommandsItems.cpp). The server takes a request only from a
  // player who may play; a ground item only for a living player within reach who carries fewer
  // than the rules' MaxTakenItems; an area's action only for a player inside its radius. Each
  // refusal is one line within the sender's limit.
 public:
  // Client: asks for the area's action for this player (loading and unloading alike).
  void ActionInArea(class AbstractArea* area);
  // Client: drops this player's first carried item in front of the player.
  void DropPortableItem() { SendCommand(kCmdDropPortableItem); }
  // Client: takes the item lying on the ground.
  void TakePortableItem(engine::NetworkIdentity* item) { SendCommand(kCmdTakePortableItem, item); }

 private:
  void ServerTakePortableItemFromArea(engine::NetworkIdentity* area);
  void ServerDropPortableItem();
  void ServerTakePortableItem(engine::NetworkIdentity* item);

  static inline const engine::Command<&NetworkCommands::ServerTakePortableItemFromArea> kCmdTakePortableItemFromArea{
      "CmdTakePortableItemFromArea"};
  static inline const engine::Command<&NetworkCommands::ServerDropPortableItem> kCmdDropPortableItem{
      "CmdDropPortableItem"};
  static inline const engine::Command<&NetworkCommands::ServerTakePortableItem> kCmdTakePortableItem{
      "CmdTakePortableItem"};

  // The server's time of this player's last accepted action per area: a client asks at most
  // once per area cooldown, so a faster stream is refused.
  std::vector<std::pair<engine::Ref<engine::Component>, float>> _lastAreaActions;
};
