#pragma once
// The server half of a peer: its connections, the objects it spawned (by net id), the check of
// every command a client sends, and the state it sends each frame. Made and stepped by a
// NetworkManager.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkLog.h"
#include "platform/net/NetworkMessages.h"
#include "platform/net/SpawnedObjects.h"
#include "platform/net/Transport.h"

namespace engine {

class GameObject;
class NetworkClient;
class NetworkIdentity;
class NetworkManager;
class NetworkReader;

class NetworkServer {
 public:
  // What one connection may cost a frame: the server takes at most this many of its messages,
  // or this many bytes of them (the message that passes the bytes is still taken); the rest
  // waits, in order, for the next frame.
  static constexpr std::size_t kMaxMessagesPerFrame = 1024;
  static constexpr std::size_t kMaxBytesPerFrame = 256 * 1024;
  // A connection with more than this waiting sends more than the server takes, and is let go.
  static constexpr std::size_t kMaxBacklogBytes = 1024 * 1024;
  explicit NetworkServer(NetworkManager& manager);
  ~NetworkServer();
  NetworkServer(const NetworkServer&) = delete;
  NetworkServer& operator=(const NetworkServer&) = delete;

  bool Listen(std::unique_ptr<Transport> transport, std::uint16_t port, int maxConnections);
  // The host's own client joins without the transport (StartHost).
  NetworkConnection& ConnectLocalClient(NetworkClient& client);
  // The host's own client left: its players go, its connection too.
  void DisconnectLocalClient();
  // Closes every connection and takes the objects back: those made from templates are
  // destroyed, scene objects stay in the scene.
  void Shutdown();

  bool active() const { return _active; }
  std::uint16_t port() const;
  NetworkManager& manager() const { return _manager; }
  NetworkClient* localClient() const { return _localClient; }
  NetworkConnection* localConnection() const { return _localConnection.get(); }
  // The connections, the host's own first.
  std::vector<NetworkConnection*> connections() const;
  NetworkConnection* FindConnection(int connectionId) const;

  // Spawns an object on every client with its initial state. `owner`: the connection whose
  // commands the object accepts. False, with an error line, for an object that clients could
  // not make (no identity, no spawn template and no scene id).
  bool Spawn(GameObject* object, NetworkConnection* owner = nullptr);
  bool AddPlayerForConnection(NetworkConnection& connection, GameObject* player, short playerControllerId);
  // Destroys a spawned object here and on every client.
  void Destroy(GameObject* object);
  void DestroyPlayersForConnection(NetworkConnection& connection);
  // Spawns the scene objects (those with a scene id) of the manager's world not spawned yet.
  void SpawnObjects();
  NetworkIdentity* FindLocalObject(std::uint32_t netId) const { return _objects->Find(netId); }
  const std::shared_ptr<SpawnedObjects>& objects() const { return _objects; }

  // Closes one connection; it is let go (players removed) in the next receive step.
  void Disconnect(NetworkConnection& connection);
  // The same at once: nothing queued is sent and the transport frees its place now.
  void Drop(NetworkConnection& connection);

  // Frame steps, in this order: Receive early in the frame, SendState and Flush at its end.
  void Receive();
  void SendState();
  void Flush();

  // For the layer's own classes.
  // The networked component at `behaviour` of `identity` changed (a negative index: one the
  // object did not have when it was spawned).
  void MarkDirty(NetworkIdentity& identity, int behaviour);
  void SendCall(std::span<const std::uint8_t> payload, NetworkConnection* only);
  void OnIdentityDestroyed(NetworkIdentity& identity);
  // Takes a listed object off the lists of changed objects (it leaves the server or goes).
  void ForgetDirty(NetworkIdentity& identity);

  // Host migration (NetworkMigration.cpp). Tells every connected client the match's peers.
  void SendPeers();
  // A server that has spawned nothing yet takes `registry` as its own (a lost client's), and
  // gives later spawns net ids from `nextNetId` on.
  void AdoptRegistry(std::shared_ptr<SpawnedObjects> registry, std::uint32_t nextNetId);
  // Spawns an object taken over from a lost server under the net id it had there (a fresh one
  // when that id is taken or 0); later spawns get ids above it.
  bool SpawnTakenOver(GameObject* object, std::uint32_t netId);

 private:
  void HandleConnect(int transportConnection);
  // Keeps the unverified connections within the manager's limit once a newcomer is among them.
  void MakeRoom();
  // A packet joins the connection's waiting ones, which are taken within its frame's share.
  void HandleData(NetworkConnection& connection, Channel channel, std::vector<std::uint8_t> packet);
  void TakeMessages(NetworkConnection& connection);
  void HandleMessage(NetworkConnection& connection, Channel channel, const MessageView& message);
  void HandleDisconnect(int connectionId);
  void HandleCommand(NetworkConnection& sender, Channel channel, NetworkReader& reader);
  // A message the layer refuses: one line within the sender's limit, made only when it is
  // logged; a sender whose refusals keep coming is let go.
  template <class Line>
  void Refuse(NetworkConnection& sender, bool wrongRole, Line&& line);
  // The spawn message of an object as `connection` gets it.
  void SendSpawn(NetworkIdentity& identity, const std::vector<std::uint8_t>& state, NetworkConnection& connection);
  std::vector<std::uint8_t> InitialState(NetworkIdentity& identity, bool clearDirty);
  void Unspawn(NetworkIdentity& identity, bool sendDestroy);
  // Queues a changed object for the next send.
  void QueueDirty(NetworkIdentity& identity);
  // Sends this frame's component states, in as few UpdateVars messages as they fit.
  void SendUpdates();

  // One component's state of this frame, its bytes in _updateStates.
  struct Update {
    std::uint32_t netId = 0;
    std::uint32_t index = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  // The most state bytes of one component that still fit in a message with its framing.
  static constexpr std::size_t kMaxUpdateState = kMaxMessagePayload - 3 * 5;

  NetworkManager& _manager;
  std::unique_ptr<Transport> _transport;
  bool _active = false;
  std::map<int, std::unique_ptr<NetworkConnection>> _connections;  // remote ones, by id
  std::unique_ptr<NetworkConnection> _localConnection;
  NetworkClient* _localClient = nullptr;
  std::shared_ptr<SpawnedObjects> _objects = std::make_shared<SpawnedObjects>();
  std::uint32_t _nextNetId = 1;
  // Objects with a changed value, in order of change, and while a send walks them, those it
  // walks. Plain pointers: a send reads no object's handle. An object that leaves the server (or
  // is destroyed) while listed takes itself off (ForgetDirty), leaving a null.
  std::vector<NetworkIdentity*> _dirty;
  std::vector<NetworkIdentity*> _sending;
  std::vector<int> _closing;           // connections we closed, let go in the next Receive
  netlog::CountedLine _admissionLine;  // connections let go to make room
  std::vector<TransportEvent> _events;
  std::vector<Update> _updates;
  NetworkWriter _updateStates;
};

}  // namespace engine
