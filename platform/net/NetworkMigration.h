#pragma once
// What host migration needs from the layer: the match's peers as the server tells each client,
// the new host every remaining peer picks alike, and the copies a lost client keeps so that a
// new host can take the old server's objects over.
//
// Only the server a client is connected to tells it the peers, and the server lists what its
// transport sees of each connection, never an address a peer claims for itself. README.md
// beside this file has the message and what a new host takes over.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Object.h"

namespace engine {

class NetworkIdentity;
class NetworkReader;
class NetworkWriter;
class SpawnedObjects;

struct PeerInfo {
  int connectionId = 0;  // the server's id of the peer's connection, above 0
  std::string address;   // where the others reach the peer: the host part of its remote address
  bool operator==(const PeerInfo&) const = default;
};

struct PeerList {
  int yourConnectionId = 0;     // the receiver's own entry; 0 until a list arrived
  std::vector<PeerInfo> peers;  // rising connection ids
  bool operator==(const PeerList&) const = default;
};

// An address text longer than this is no host a peer could be reached at.
inline constexpr std::size_t kMaxPeerAddressBytes = 255;

// The payload of a PeerList message.
void WritePeerList(NetworkWriter& writer, const PeerList& list);
// Reads a PeerList payload; on anything a server would not send, none, and `problem` says why.
std::optional<PeerList> ReadPeerList(NetworkReader& reader, std::string& problem);

// The new host every peer of the list picks: the one with the lowest connection id. None for
// an empty list.
std::optional<PeerInfo> PickNewHost(const PeerList& list);

// The host part of a transport's "host:port" address text.
std::string ReachableAddress(std::string_view address);
// A host name or address text a peer may be listed at: 1 to kMaxPeerAddressBytes of letters,
// digits and ". - _ : [ ] %".
bool IsPeerAddress(std::string_view address);

// The copies a client kept when it lost its server: every object the server had spawned except
// the players, by the net id it had, and the client's registry, so that references read on
// the client find the same objects once a new host spawns them again.
struct MigrationCopies {
  std::shared_ptr<SpawnedObjects> registry;
  std::vector<std::pair<std::uint32_t, Ref<NetworkIdentity>>> objects;
  // Above every net id the client knew, players' too: a reference to a lost player never finds
  // an object made after the migration.
  std::uint32_t nextNetId = 1;
};

}  // namespace engine
