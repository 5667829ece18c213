#pragma once
// The base of a level's networked trigger volumes (herds, level props). Each client tells the
// server when its own player walks in or out, through that player's trigger commands; the
// server tells every client first (RpcEnter, RpcExit), then runs the subclass's server handler
// with the player who moved. Subclasses decide what entering and leaving mean.
//
// The server keeps each player's open entries: an exit counts only after an entry of the same
// player, so a subclass that counts entries minus exits never goes below 0. The client's own
// count (RpcEnter minus RpcExit) is floored at 0, since a client that joined late may hear an
// exit whose entry it never saw.
//
// The base has no synchronised variables: its state writes nothing and reports nothing written.

#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/PhysicsEvents.h"

class NetworkTrigger : public engine::NetworkBehaviour, public engine::ITriggerListener {
 public:
  // How a client's report reaches the server: the game's network objects fill it in, when the
  // program starts, with the local player's trigger commands (enter true, exit false). A plain
  // pointer, so that no start-up order can reset it. Null: the report is dropped with an error.
  using Sender = void (*)(engine::NetworkIdentity& trigger, bool enter);
  static inline Sender SendToServer = nullptr;

  // Client: every report is the local player's, whichever body the physics names: the volumes
  // are meant to be reached by a client's own player body only. The first entry on a client
  // also reports "MoveTrigger" to analytics.
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  // Server: a player's entry or exit, as its command brought it. Sends the remote call to every
  // client, then runs the server handler. Returns why it was not taken (null when it was): an
  // exit of a player with no open entry changes nothing.
  const char* ServerEnter(engine::NetworkIdentity& player);
  const char* ServerExit(engine::NetworkIdentity& player);

  // Server: a player who left the match (its player object goes) leaves every volume it was in,
  // as if it had walked out: a herd or a door would otherwise count it inside for ever.
  static void ServerPlayerLeft(engine::NetworkIdentity& player);
  // Server: open entries of every player, and of one player.
  int ServerEntries() const;
  int ServerEntriesOf(const engine::NetworkIdentity& player) const;
  // Client: entries minus exits this client heard of, never below 0.
  int ClientEntries() const { return _clientEntries; }

  bool ReportedFirstEntry() const { return _metrica; }

 protected:
  // The player who moved is that player's networked player object (the one that carries its
  // commands). On a host the client handler runs before the server handler, in the same frame.
  virtual void EnterServerHandler(engine::NetworkIdentity& player) = 0;
  virtual void ExitServerHandler(engine::NetworkIdentity& player) = 0;
  virtual void EnterClientHandler() = 0;
  virtual void ExitClientHandler() = 0;

 private:
  void Report(bool enter);
  void ClientEnter();
  void ClientExit();

  static inline const engine::ClientRpc<&NetworkTrigger::ClientEnter> kRpcEnter{"RpcEnter"};
  static inline const engine::ClientRpc<&NetworkTrigger::ClientExit> kRpcExit{"RpcExit"};

  bool _metrica = false;  // the first entry on this client went to analytics
  int _clientEntries = 0;
  std::vector<std::pair<engine::Ref<engine::NetworkIdentity>, int>> _serverEntries;  // per player
};
