#pragma once
// The host-migration manager of development scenes. While the developer switch
// (Performance::DeveloperGUI) is on it turns host migration on for its network manager: as a
// server the manager tells its clients the match's peers, and as a client it keeps them. When
// the client loses its host (not a leave of its own), every remaining peer picks the same new
// host among them: the one picked hosts on port 7777, taking over the old server's objects from
// its copies (the players are made anew), and the others reconnect to it there. With the
// switch off it does nothing and the manager's own handling (stopping the client) stands.

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkManager.h"

class NetMigration : public engine::Component {
 public:
  // The port the new host listens on, and so the port the others reconnect at.
  static constexpr std::uint16_t kNewHostPort = 7777;

  // The manager it watches; unset, the one on its own object, else the scene's.
  engine::Ref<engine::NetworkManager> manager;

  // A host was lost since this component started.
  bool HostLost() const { return _hostLost; }
  const std::string& LostHostAddress() const { return _hostAddress; }
  std::uint16_t LostHostPort() const { return _hostPort; }
  // The address of the picked peer this one reconnected to; empty when it hosts or none was picked.
  const std::string& NewHostAddress() const { return _newHostAddress; }

  // The client lost its host (the watch below calls it).
  void OnClientDisconnectedFromHost();

  void Awake() override;
  void Update() override;

 private:
  engine::NetworkManager* Manager();
  // Becomes the new host, or reconnects to the one picked.
  void Migrate(engine::NetworkManager& network);
  void SayUnreachable();

  bool _hostLost = false;
  bool _reconnecting = false;  // to the new host, not connected yet
  std::string _hostAddress;
  std::uint16_t _hostPort = 0;
  std::string _newHostAddress;
};
