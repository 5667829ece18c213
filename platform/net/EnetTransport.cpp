#include "platform/net/EnetTransport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <enet/enet.h>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkAdmission.h"

namespace engine {

namespace {

// Our packets are batches of at most a few kilobytes; these caps keep one peer from making
// the server hold ENet's default of 32 MiB per packet and per peer.
constexpr std::size_t kMaximumPacketSize = 256 * 1024;
constexpr std::size_t kMaximumWaitingData = 4 * 1024 * 1024;

bool InitializeEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  if (!ok) Debug::LogError("ENet: initialisation failed");
  return ok;
}

int ConnectionOf(const ENetPeer* peer) { return static_cast<int>(reinterpret_cast<std::intptr_t>(peer->data)); }

std::string HostText(const ENetAddress& address) {
  char ip[64] = {};
  if (enet_address_get_host_ip(&address, ip, sizeof ip) != 0) return "?";
  return ip;
}

std::string AddressText(const ENetAddress& address) { return Format("{0}:{1}", HostText(address), address.port); }

// ENet times its resends and time-outs with its own clock; before each service that clock is
// moved along with the engine's, so the engine's time drives it (a test's manual clock too). It
// never goes back: a new engine clock starts from ENet's present time, and while the engine
// clock lags behind, ENet keeps its own real time.
void FollowEngineClock() {
  static const Clock* followed = nullptr;
  static double lastEngineMs = 0.0;
  static enet_uint32 base = 0;
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) return;
  double engineMs = engine->clock().Now() * 1000.0;
  enet_uint32 own = enet_time_get();
  if (&engine->clock() != followed || engineMs < lastEngineMs) {
    followed = &engine->clock();
    base = own - static_cast<enet_uint32>(engineMs);
  }
  lastEngineMs = engineMs;
  enet_uint32 target = base + static_cast<enet_uint32>(engineMs);
  if (static_cast<std::int32_t>(target - own) > 0) enet_time_set(target);
}

void LimitHost(ENetHost* host) {
  host->maximumPacketSize = kMaximumPacketSize;
  host->maximumWaitingData = kMaximumWaitingData;
}

double Now() {
  if (Engine* engine = Engine::TryCurrent()) return engine->clock().Now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsHalfOpen(const ENetPeer& peer) {
  switch (peer.state) {
    case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
    case ENET_PEER_STATE_CONNECTION_PENDING:
    case ENET_PEER_STATE_CONNECTION_SUCCEEDED:
      return true;
    default:
      return false;
  }
}

}  // namespace

EnetTransport::EnetTransport() = default;

EnetTransport::EnetTransport(ServerLimits limits) : _limits(limits) {
  if (_limits.spareSlots < 0) {
    Debug::LogError(Format("ENet: spare slots {0} below 0; none kept", _limits.spareSlots));
    _limits.spareSlots = 0;
  }
  if (_limits.slotsPerAddress < 1) {
    Debug::LogError(Format("ENet: slots per address {0} below 1; 1 kept", _limits.slotsPerAddress));
    _limits.slotsPerAddress = 1;
  }
  if (!(_limits.connectTimeout > 0.0)) {
    Debug::LogError(Format("ENet: connect time-out {0} not above 0; 5 s kept", _limits.connectTimeout));
    _limits.connectTimeout = 5.0;
  }
  if (_limits.freeSlots < 0) {
    Debug::LogError(Format("ENet: free slots {0} below 0; none kept", _limits.freeSlots));
    _limits.freeSlots = 0;
  }
  if (!(_limits.peerTimeout >= 0.0)) {
    Debug::LogError(Format("ENet: peer time-out {0} below 0; ENet's own kept", _limits.peerTimeout));
    _limits.peerTimeout = 0.0;
  }
}

EnetTransport::~EnetTransport() { Shutdown(); }

bool EnetTransport::StartServer(std::uint16_t port, int maxConnections) {
  if (_host != nullptr || !InitializeEnet()) return false;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  // The players' slots and a few more, so that those on their way in or out (a player who
  // rejoins while the old connection times out) do not take a player's place.
  std::size_t slots = static_cast<std::size_t>(std::max(maxConnections, 1) + _limits.spareSlots);
  slots = std::min<std::size_t>(slots, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  _host = enet_host_create(&address, slots, kChannelCount, 0, 0);
  if (_host == nullptr) {
    Debug::LogError(Format("ENet: can't listen on port {0}", port));
    return false;
  }
  LimitHost(_host);
  // ENet refuses a connection from an address that holds this many slots already.
  _host->duplicatePeers = static_cast<std::size_t>(_limits.slotsPerAddress);
  _server = true;
  _port = _host->address.port;  // the port actually bound, also when 0 asked for any
  return true;
}

bool EnetTransport::StartClient(std::string_view host, std::uint16_t port) {
  if (_host != nullptr || _resolving || !InitializeEnet()) return false;
  _host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (_host == nullptr) {
    Debug::LogError("ENet: can't create the client host");
    return false;
  }
  LimitHost(_host);
  _port = port;
  std::string name(host);
  ENetAddress numeric{};
  if (enet_address_set_host_ip(&numeric, name.c_str()) == 0) return Connect(numeric.host);
  // A name needs the resolver, which may wait on the network: not on the main thread.
  _resolvingHost = name;
  _resolving = RunOnWorker([name]() -> std::optional<std::uint32_t> {
    ENetAddress resolved{};
    if (enet_address_set_host(&resolved, name.c_str()) != 0) return std::nullopt;
    return resolved.host;
  });
  return true;
}

bool EnetTransport::Connect(std::uint32_t host) {
  ENetAddress address{};
  address.host = host;
  address.port = _port;
  ENetPeer* peer = enet_host_connect(_host, &address, kChannelCount, 0);
  if (peer == nullptr) {
    Debug::LogError(Format("ENet: can't start connecting to {0}", AddressText(address)));
    return false;
  }
  peer->data = reinterpret_cast<void*>(static_cast<std::intptr_t>(0));
  _peers[0] = peer;
  return true;
}

void EnetTransport::FinishResolving(std::vector<TransportEvent>& events) {
  if (!_resolving || !_resolving->IsCompleted()) return;
  std::optional<std::uint32_t> host;
  if (!_resolving->IsFaulted()) host = _resolving->Result();
  _resolving.reset();
  if (!host) Debug::LogError(Format("ENet: can't resolve the host name {0}", _resolvingHost));
  if (!host || !Connect(*host)) events.push_back({.type = TransportEvent::Type::Disconnected, .connection = 0});
}

bool EnetTransport::Send(int connection, Channel channel, std::span<const std::uint8_t> packet) {
  auto it = _peers.find(connection);
  if (it == _peers.end() || it->second->state != ENET_PEER_STATE_CONNECTED) return false;
  enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
  ENetPacket* p = enet_packet_create(packet.data(), packet.size(), flags);  // copies the bytes
  if (p == nullptr) return false;
  // On success ENet owns the packet and frees it once sent; on failure it is still ours.
  if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), p) != 0) {
    enet_packet_destroy(p);
    return false;
  }
  return true;
}

void EnetTransport::Disconnect(int connection) {
  auto it = _peers.find(connection);
  if (it == _peers.end()) return;
  // Queued packets go out first; the Disconnected event comes when the peer confirms or times out.
  enet_peer_disconnect_later(it->second, 0);
}

void EnetTransport::Drop(int connection) {
  auto it = _peers.find(connection);
  if (it == _peers.end()) return;
  ENetPeer* peer = it->second;
  _peers.erase(it);
  // One unacknowledged notice, and the slot is free at once; ENet raises no event for it.
  enet_peer_disconnect_now(peer, 0);
}

void EnetTransport::Poll(std::vector<TransportEvent>& events) {
  FinishResolving(events);
  if (_host == nullptr) return;
  FollowEngineClock();
  ENetEvent event;
  while (enet_host_service(_host, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        int id = 0;
        if (_server) {
          id = _nextConnection++;
          event.peer->data = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
          _peers[id] = event.peer;
          if (_limits.peerTimeout > 0.0) {
            // A peer that vanishes without a word frees its slot after this, not after ENet's 30 s.
            auto ms = static_cast<enet_uint32>(_limits.peerTimeout * 1000.0);
            enet_peer_timeout(event.peer, 0, ms, ms);
          }
        }
        events.push_back({.type = TransportEvent::Type::Connected, .connection = id});
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        TransportEvent data{.type = TransportEvent::Type::Data, .connection = ConnectionOf(event.peer)};
        data.channel = event.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
        data.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);  // a received packet is ours to free
        events.push_back(std::move(data));
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        int id = ConnectionOf(event.peer);
        _peers.erase(id);
        events.push_back({.type = TransportEvent::Type::Disconnected, .connection = id});
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  if (_server) {
    double now = Now();
    DropStaleHalfOpen(now);
    KeepSlotsFree(now);
  }
}

void EnetTransport::DropStaleHalfOpen(double now) {
  for (std::size_t i = 0; i < _host->peerCount; ++i) {
    ENetPeer* peer = &_host->peers[i];
    if (!IsHalfOpen(*peer)) {
      _halfOpen.erase(peer);
      continue;
    }
    auto it = _halfOpen.find(peer);
    if (it == _halfOpen.end() || it->second.connectId != peer->connectID) {
      it = _halfOpen.insert_or_assign(peer, HalfOpen{peer->connectID, now, _halfOpenSeen++}).first;
    }
    if (now - it->second.since < _limits.connectTimeout) continue;
    // Silently: the address may be forged, and a slow client times out on its own.
    enet_peer_reset(peer);
    _halfOpen.erase(it);
    ++_staleLine.unsaid;
  }
  if (int count = _staleLine.Take(now)) {
    Debug::LogWarning(Format("ENet: dropped {0} connection(s) that did not finish connecting within {1} s", count,
                             _limits.connectTimeout));
  }
}

void EnetTransport::KeepSlotsFree(double now) {
  int free = 0;
  std::vector<AdmissionCandidate> halfOpen;
  for (std::size_t i = 0; i < _host->peerCount; ++i) {
    ENetPeer& peer = _host->peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) ++free;
    auto it = _halfOpen.find(&peer);
    if (it != _halfOpen.end()) {
      halfOpen.push_back({static_cast<int>(i), HostText(peer.address), static_cast<double>(it->second.order)});
    }
  }
  for (; free < _limits.freeSlots; ++free) {
    std::optional<int> chosen = NextToMakeWay(halfOpen);
    if (!chosen) break;
    ENetPeer* peer = &_host->peers[*chosen];
    enet_peer_reset(peer);  // silently, as a stale one
    _halfOpen.erase(peer);
    std::erase_if(halfOpen, [&](const AdmissionCandidate& c) { return c.id == *chosen; });
    ++_makeWayLine.unsaid;
  }
  if (int count = _makeWayLine.Take(now)) {
    Debug::LogWarning(
        Format("ENet: dropped {0} half-open connection(s) to keep {1} slot(s) free", count, _limits.freeSlots));
  }
}

void EnetTransport::Flush() {
  if (_host == nullptr) return;
  FollowEngineClock();
  enet_host_flush(_host);
}

void EnetTransport::Shutdown() {
  _resolving.reset();
  if (_host == nullptr) return;
  for (auto& [id, peer] : _peers) enet_peer_disconnect_now(peer, 0);  // tells the peer, no event here
  _peers.clear();
  _halfOpen.clear();
  enet_host_flush(_host);
  enet_host_destroy(_host);
  _host = nullptr;
}

std::string EnetTransport::Address(int connection) const {
  auto it = _peers.find(connection);
  return it == _peers.end() ? "?" : AddressText(it->second->address);
}

std::string EnetTransport::Host(int connection) const {
  auto it = _peers.find(connection);
  return it == _peers.end() ? "?" : HostText(it->second->address);
}

}  // namespace engine
