/*
 * Keeps a vector sorted by net id, one entry per id, and resolves references through it. Lookups,
 * inserts and removals all rely on that order. An entry can outlast its object: its handle then
 * reads null, while the id stays registered until Remove. A reference caches the object it finds
 * and asks the registry again once that handle reads null.
 */
#include "platform/net/SpawnedObjects.h"

#include <algorithm>

#include "platform/net/NetworkIdentity.h"

namespace engine {

namespace {
template <class Entries>
auto FirstNotBelow(Entries& entries, std::uint32_t netId) {
  return std::lower_bound(entries.begin(), entries.end(), netId,
                          [](const auto& entry, std::uint32_t id) { return entry.netId < id; });
}
}  // namespace

const SpawnedObjects::Entry* SpawnedObjects::Lookup(std::uint32_t netId) const {
  if (_objects.empty() || netId < _objects.front().netId || netId > _objects.back().netId) return nullptr;
  // With no gaps below it, the id's entry sits at its distance from the first.
  std::size_t guess = netId - _objects.front().netId;
  // Ids are unique and rising, so an entry never sits beyond this distance. With ids 5, 6, 8, id 6
  // is found at index 1, while 8 gives 3, past the end, and falls to the binary search.
  if (guess < _objects.size() && _objects[guess].netId == netId) return &_objects[guess];
  auto it = FirstNotBelow(_objects, netId);
  return it != _objects.end() && it->netId == netId ? &*it : nullptr;
}

NetworkIdentity* SpawnedObjects::Find(std::uint32_t netId) const {
  const Entry* entry = Lookup(netId);
  return entry != nullptr ? entry->identity.get() : nullptr;
}

void SpawnedObjects::Add(std::uint32_t netId, NetworkIdentity* identity) {
  if (_objects.empty() || _objects.back().netId < netId) {
    _objects.push_back({netId, Ref<NetworkIdentity>(identity)});
    return;
  }
  // An id not above the last one is inserted in its place; one already present gets the new
  // object, which keeps ids unique.
  auto it = FirstNotBelow(_objects, netId);
  if (it != _objects.end() && it->netId == netId)
    it->identity = Ref<NetworkIdentity>(identity);
  else
    _objects.insert(it, {netId, Ref<NetworkIdentity>(identity)});
}

void SpawnedObjects::Remove(std::uint32_t netId) {
  if (const Entry* entry = Lookup(netId)) _objects.erase(_objects.begin() + (entry - _objects.data()));
}

std::vector<NetworkIdentity*> SpawnedObjects::All() const {
  std::vector<NetworkIdentity*> live;
  live.reserve(_objects.size());
  for (const Entry& entry : _objects) {
    if (NetworkIdentity* identity = entry.identity.get()) live.push_back(identity);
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
  // The live id wins because a reference made before the spawn stored 0.
  if (NetworkIdentity* live = _object.get(); live != nullptr && live->netId() != 0) return live->netId();
  return _netId;
}

bool NetworkIdentityRef::operator==(const NetworkIdentityRef& other) const {
  std::uint32_t mine = netId();
  if (mine != other.netId()) return false;
  // Two zero ids prove nothing, so the objects decide; two empty references are equal.
  return mine != 0 || get() == other.get();
}

}  // namespace engine
