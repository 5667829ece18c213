#pragma once
// The network identity of a game object: its net id on the peers where it is spawned, the
// connection that owns it, and its role on this peer. The networked components of the object
// (NetworkBehaviour) sit beside it on the same object.

#include <bit>
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {

class NetworkBehaviour;
class NetworkClient;
class NetworkConnection;
class NetworkServer;
class SpawnedObjects;
class Transform;

inline constexpr short kNoPlayerController = -1;

class NetworkIdentity final : public Component {
 public:
  NetworkIdentity() = default;
  // A clone (from a spawn template) keeps the template's asset id and nothing else.
  NetworkIdentity(const NetworkIdentity& other);
  ~NetworkIdentity() override;

  // 0 until spawned; the same on every peer.
  std::uint32_t netId() const { return _netId; }
  // Non-zero for an object of the scene, numbered the same on every peer.
  std::uint32_t sceneId() const { return _sceneId; }
  void ForceSceneId(std::uint32_t sceneId) { _sceneId = sceneId; }
  // Numbers the first identity of each object under `root` with `first`, `first` + 1, ... in
  // one depth-first walk (an object before its children, children in sibling order, inactive
  // objects included), so that every peer numbers the same scene alike. Returns the next id.
  static std::uint32_t AssignSceneIds(Transform& root, std::uint32_t first = 1);
  // The spawn template this object was made from (0 for scene objects).
  std::uint32_t assetId() const { return _assetId; }

  bool isServer() const { return _server != nullptr; }
  bool isClient() const { return _client != nullptr; }
  // On the client that owns it: the object is one of its player objects.
  bool isLocalPlayer() const { return _isLocalPlayer; }
  // This peer decides for the object: the server for objects no client owns, the owning
  // client for its own objects.
  bool hasAuthority() const { return _hasAuthority; }
  // The player-controller index of a player object; kNoPlayerController for other objects.
  short playerControllerId() const { return _playerControllerId; }
  // On the server: the connection that owns the object, or null.
  NetworkConnection* connectionToClient() const { return _connectionToClient; }
  // On a client: its connection to the server.
  NetworkConnection* connectionToServer() const;

  NetworkServer* server() const { return _server; }
  NetworkClient* client() const { return _client; }
  // A spawned object of this peer by net id (the client's view where this object is a client
  // copy, else the server's), or null.
  NetworkIdentity* FindLocalObject(std::uint32_t netId) const;

  // The networked components of the object, in component order, as fixed at spawn.
  const std::vector<Ref<NetworkBehaviour>>& behaviours() const { return _behaviours; }
  int IndexOf(const NetworkBehaviour* behaviour) const;

  void OnDestroy() override;

 private:
  friend class NetworkServer;
  friend class NetworkClient;

  void CollectBehaviours();
  // Its networked components forget it as their identity (it goes, or collects them afresh).
  void ReleaseBehaviours();
  // Notes that the networked component at `index` changed since the object's last send (bit 63
  // stands for every component from index 63 on); a negative index notes none.
  void MarkBehaviour(int index) {
    if (index >= 0) _changedBehaviours |= std::uint64_t{1} << (index < 63 ? index : 63);
  }
  // Calls `visit(index, behaviour)` for each live networked component in `marked`, in order.
  template <class Visit>
  void ForEachMarked(std::uint64_t marked, Visit&& visit) const;
  // Calls a notice on each networked component that is still there.
  void Notify(void (NetworkBehaviour::*notice)());
  // The object leaves one side of a peer: its components hear OnNetworkDestroy, its network
  // state for that side is forgotten, and it is destroyed unless it is a scene object to keep.
  // Forgets everything a peer gave the object (stopping, or the object leaving it).
  void ResetServerSide();
  void ResetClientSide();
  void Leave(bool serverSide, bool keepSceneObject);

  std::uint32_t _netId = 0;
  std::uint32_t _sceneId = 0;
  std::uint32_t _assetId = 0;
  short _playerControllerId = kNoPlayerController;
  bool _isLocalPlayer = false;
  bool _hasAuthority = false;
  bool _dirtyQueued = false;     // waiting in the server's list of changed objects
  std::uint32_t _dirtySlot = 0;  // its place there, while it waits
  // The networked components marked since the last send (MarkBehaviour): the send reads these
  // and no others.
  std::uint64_t _changedBehaviours = 0;
  double _lastSendTime = -1e9;  // engine time of the last state update sent
  NetworkServer* _server = nullptr;
  NetworkClient* _client = nullptr;
  NetworkConnection* _connectionToClient = nullptr;
  std::vector<Ref<NetworkBehaviour>> _behaviours;
};

template <class Visit>
void NetworkIdentity::ForEachMarked(std::uint64_t marked, Visit&& visit) const {
  std::size_t count = _behaviours.size();
  for (std::uint64_t low = marked & ~(std::uint64_t{1} << 63); low != 0; low &= low - 1) {
    auto index = static_cast<std::size_t>(std::countr_zero(low));
    if (index >= count) break;
    if (NetworkBehaviour* behaviour = _behaviours[index].get()) visit(index, *behaviour);
  }
  if ((marked >> 63) == 0) return;
  for (std::size_t index = 63; index < count; ++index) {
    if (NetworkBehaviour* behaviour = _behaviours[index].get()) visit(index, *behaviour);
  }
}

}  // namespace engine
