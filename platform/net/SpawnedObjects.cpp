#include "platform/net/SpawnedObjects.h"

#include "platform/net/NetworkIdentity.h"

namespace engine {

NetworkIdentity* SpawnedObjects::Find(std::uint32_t netId) const {
  auto it = _objects.find(netId);
  return it == _objects.end() ? nullptr : it->second.get();
}

void SpawnedObjects::Add(std::uint32_t netId, NetworkIdentity* identity) {
  _objects[netId] = Ref<NetworkIdentity>(identity);
}

void SpawnedObjects::Remove(std::uint32_t netId) { _objects.erase(netId); }

std::vector<NetworkIdentity*> SpawnedObjects::All() const {
  std::vector<NetworkIdentity*> live;
  live.reserve(_objects.size());
  for (const auto& [id, ref] : _objects) {
    if (NetworkIdentity* identity = ref.get()) live.push_back(identity);
  }
  return live;
}

NetworkIdentityRef::NetworkIdentityRef(NetworkIdentity* identity) : _object(identity) {
  if (identity != nullptr) _netId = identity->netId();
}

NetworkIdentityRef NetworkIdentityRef::FromNetId(std::uint32_t netId, std::weak_ptr<const SpawnedObjects> objects) {
  NetworkIdentityRef ref;
  ref._netId = netId;
  ref._objects = std::move(objects);
  return ref;
}

NetworkIdentity* NetworkIdentityRef::get() const {
  if (NetworkIdentity* live = _object.get()) return live;
  if (_netId == 0) return nullptr;
  auto objects = _objects.lock();
  if (!objects) return nullptr;
  NetworkIdentity* found = objects->Find(_netId);
  if (found != nullptr) _object = Ref<NetworkIdentity>(found);
  return found;
}

std::uint32_t NetworkIdentityRef::netId() const {
  if (NetworkIdentity* live = _object.get(); live != nullptr && live->netId() != 0) return live->netId();
  return _netId;
}

bool NetworkIdentityRef::operator==(const NetworkIdentityRef& other) const {
  std::uint32_t mine = netId();
  if (mine != other.netId()) return false;
  return mine != 0 || get() == other.get();
}

}  // namespace engine
