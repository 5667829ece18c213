#pragma once
// The host-migration manager of development scenes. It watches its network manager's client:
// when a client that was connected to a remote host loses it, the match would go on with a
// new host picked among its peers. Our network layer keeps no list of a match's peers and has
// no way to hand a server's objects to another peer, so no new host can be picked: the
// component says so in one line and keeps what it knew of the lost host; the manager's own
// handling (stopping the client) stands.

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkManager.h"

class NetMigration : public engine::Component {
 public:
  // The port a peer picked as the new host would listen on.
  static constexpr std::uint16_t kNewHostPort = 7777;

  // The manager it watches; unset, the one on its own object, else the scene's.
  engine::Ref<engine::NetworkManager> manager;

  bool HostLost() const { return _hostLost; }
  const std::string& LostHostAddress() const { return _hostAddress; }
  std::uint16_t LostHostPort() const { return _hostPort; }

  // The client lost its host (the watch below calls it).
  void OnClientDisconnectedFromHost();

  void Update() override;

 private:
  engine::NetworkManager* Manager();

  bool _connectedToHost = false;
  bool _hostLost = false;
  std::string _hostAddress;
  std::uint16_t _hostPort = 0;
};
