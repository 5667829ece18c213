#pragma once
// The objects one peer knows by net id, and references to them that survive the order in
// which objects arrive.
//
// Each peer has its own registry: the server one, a remote client another (its copies), and a
// host's local client shares the server's. So a test can run a server and several clients in
// one process, on the one engine, each with its own objects.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"

namespace engine {

class NetworkIdentity;

class SpawnedObjects {
 public:
  // The live object of that net id, or null.
  NetworkIdentity* Find(std::uint32_t netId) const;
  void Add(std::uint32_t netId, NetworkIdentity* identity);
  void Remove(std::uint32_t netId);
  // True while the id is registered, also for an object in the middle of being destroyed.
  bool Contains(std::uint32_t netId) const { return Lookup(netId) != nullptr; }
  // The live objects in net id order (the order in which the server spawned them).
  std::vector<NetworkIdentity*> All() const;
  std::size_t size() const { return _objects.size(); }

 private:
  struct Entry {
    std::uint32_t netId = 0;
    Ref<NetworkIdentity> identity;
  };
  const Entry* Lookup(std::uint32_t netId) const;

  // In net id order, flat: a client looks up every object of every update. A server gives ids
  // in rising order, so an object usually joins at the end and sits near its id's place.
  std::vector<Entry> _objects;
};

// A synchronised reference to a networked object. It keeps the net id and resolves it on the
// peer where it was read each time it is asked, so a reference that arrives before its object
// (a late joiner gets objects in spawn order) reads as none until the object is there, and
// then as the object. An unknown id reads as none.
class NetworkIdentityRef {
 public:
  NetworkIdentityRef() = default;
  NetworkIdentityRef(std::nullptr_t) {}
  NetworkIdentityRef(NetworkIdentity* identity);
  // As read from the wire: the id, resolved in `objects` when asked.
  static NetworkIdentityRef FromNetId(std::uint32_t netId, std::weak_ptr<const SpawnedObjects> objects);

  NetworkIdentity* get() const;
  NetworkIdentity* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  // The object's net id (0 for none, or for an object not spawned yet).
  std::uint32_t netId() const;

  // Same object: the same net id, or for unspawned objects the same object.
  bool operator==(const NetworkIdentityRef& other) const;

 private:
  mutable Ref<NetworkIdentity> _object;
  std::uint32_t _netId = 0;
  std::weak_ptr<const SpawnedObjects> _objects;
};

}  // namespace engine
