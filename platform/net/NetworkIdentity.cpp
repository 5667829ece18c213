/*
 * Ties a game object to a server, a client or, on a host, both, and undoes each tie separately.
 * CollectBehaviours fixes the component list that Notify and IndexOf go by, and Leave notifies
 * those components, resets one side and then destroys the object unless it is a scene object to
 * keep. The net id and player controller are shared by both sides, so a reset clears them only
 * when the other side is gone.
 */
#include "platform/net/NetworkIdentity.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"

namespace engine {

NetworkIdentity::NetworkIdentity(const NetworkIdentity& other) : Component(other), _assetId(other._assetId) {
  const GameObject* source = other.gameObject();
  if (_assetId == 0 && source != nullptr && source->isTemplate()) _assetId = NetworkManager::AssetIdOf(*source);
}

NetworkIdentity::~NetworkIdentity() {
  // Also one never woken (so never told OnDestroy) may wait among the server's changed objects.
  if (_dirtyQueued && _server != nullptr) _server->ForgetDirty(*this);
  ReleaseBehaviours();
}

std::uint32_t NetworkIdentity::AssignSceneIds(Transform& root, std::uint32_t first) {
  std::uint32_t next = first;
  std::vector<Transform*> stack{&root};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    if (auto* identity = t->gameObject()->GetComponent<NetworkIdentity>()) identity->ForceSceneId(next++);
    const auto& children = t->children();
    // Pushed in reverse so that the first child is popped first. A root with children A and B,
    // where A has child C, numbers root 1, A 2, C 3, B 4; an object without an identity uses up no
    // number.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return next;
}

NetworkConnection* NetworkIdentity::connectionToServer() const {
  return _client != nullptr ? _client->connection() : nullptr;
}

NetworkIdentity* NetworkIdentity::FindLocalObject(std::uint32_t netId) const {
  if (_client != nullptr) return _client->FindLocalObject(netId);
  if (_server != nullptr) return _server->FindLocalObject(netId);
  return nullptr;
}

int NetworkIdentity::IndexOf(const NetworkBehaviour* behaviour) const {
  for (std::size_t i = 0; i < _behaviours.size(); ++i) {
    if (_behaviours[i].get() == behaviour) return static_cast<int>(i);
  }
  return -1;
}

void NetworkIdentity::OnDestroy() {
  ReleaseBehaviours();
  if (_server != nullptr) _server->OnIdentityDestroyed(*this);
  // The server's list of changed objects holds it by a plain pointer.
  if (_dirtyQueued && _server != nullptr) _server->ForgetDirty(*this);
  if (_client != nullptr) _client->OnIdentityDestroyed(*this);
}

void NetworkIdentity::ReleaseBehaviours() {
  for (const auto& behaviour : _behaviours) {
    // A component that another identity has collected since is left alone.
    if (NetworkBehaviour* live = behaviour.get(); live != nullptr && live->_owner == this) live->_owner = nullptr;
  }
}

void NetworkIdentity::CollectBehaviours() {
  ReleaseBehaviours();
  _behaviours.clear();
  for (NetworkBehaviour* behaviour : gameObject()->GetComponents<NetworkBehaviour>()) {
    behaviour->_owner = this;
    // State messages name components by this index, so the component order has to be the same on
    // every peer.
    behaviour->_index = static_cast<int>(_behaviours.size());
    _behaviours.emplace_back(behaviour);
  }
}

void NetworkIdentity::Notify(void (NetworkBehaviour::*notice)()) {
  for (const auto& behaviour : _behaviours) {
    if (NetworkBehaviour* live = behaviour.get()) (live->*notice)();
  }
}

void NetworkIdentity::Leave(bool serverSide, bool keepSceneObject) {
  // Comes before the reset, so the components can still read their net id and roles. After it,
  // OnDestroy no longer reports to the side just left.
  Notify(&NetworkBehaviour::OnNetworkDestroy);
  bool keep = keepSceneObject && _sceneId != 0;
  if (serverSide)
    ResetServerSide();
  else
    ResetClientSide();
  if (!keep) engine::Destroy(gameObject());
}

void NetworkIdentity::ResetServerSide() {
  // Needs _server, so it comes before the pointer is cleared.
  if (_dirtyQueued && _server != nullptr) _server->ForgetDirty(*this);
  _server = nullptr;
  _connectionToClient = nullptr;
  _dirtyQueued = false;
  _changedBehaviours = 0;
  for (const auto& behaviour : _behaviours) {
    if (NetworkBehaviour* live = behaviour.get()) live->_queued = false;
  }
  _lastSendTime = -1e9;
  if (_client == nullptr) {
    _netId = 0;
    _playerControllerId = kNoPlayerController;
    _hasAuthority = false;
  }
}

void NetworkIdentity::ResetClientSide() {
  _client = nullptr;
  _isLocalPlayer = false;
  if (_server == nullptr) {
    _netId = 0;
    _playerControllerId = kNoPlayerController;
    _hasAuthority = false;
  } else {
    // Still spawned on the host's server, which decides for the object unless a connection owns
    // it.
    _hasAuthority = _connectionToClient == nullptr;
  }
}

}  // namespace engine
