/*
 * Endpoints of one in-process network trade events by placing them straight into each other's
 * inbox, stamped with a delivery time. The shared network object holds the registries of endpoints
 * and listening ports, the channel conditions, the random generator and the counter that breaks
 * ties. Sending or closing asks it for a delivery time and queues an event at the remote end, and
 * polling hands over what has fallen due. Nothing here locks, so the transports of one network
 * must be used from one thread.
 */
#include "platform/net/LoopbackTransport.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"

namespace engine {

namespace {
// Without a current engine time stands at 0, so an event with any delay does not fall due until an
// engine exists.
double EngineClockNow() {
  Engine* engine = Engine::TryCurrent();
  return engine != nullptr ? engine->clock().Now() : 0.0;
}
}  // namespace

// One endpoint. Packets for it wait in `_inbox` until their delivery time.
class LoopbackTransport final : public Transport {
 public:
  LoopbackTransport(std::shared_ptr<LoopbackNetwork> network, int id) : _network(std::move(network)), _id(id) {
    // The network holds a plain pointer, which the destructor removes, while this endpoint's
    // shared pointer keeps the network alive for as long as that removal needs it.
    _network->_endpoints[_id] = this;
  }
  ~LoopbackTransport() override {
    Shutdown();
    _network->_endpoints.erase(_id);
  }

  bool StartServer(std::uint16_t port, int maxConnections) override {
    if (_listening || _clientConnecting) return Refuse("already started");
    // Port 0 asks for a free one: if 40000 is already listened on, the first such request gets
    // 40001 and the next search starts at 40002.
    if (port == 0) {
      while (_network->_listeners.contains(_network->_nextPort)) ++_network->_nextPort;
      port = _network->_nextPort++;
    }
    if (_network->_listeners.contains(port)) return Refuse(Format("port {0} is in use", port));
    _network->_listeners[port] = _id;
    _port = port;
    _maxConnections = maxConnections;
    _listening = true;
    return true;
  }

  bool StartClient(std::string_view /*host*/, std::uint16_t port) override {
    if (_listening || _clientConnecting) return Refuse("already started");
    _clientConnecting = true;
    double now = _network->Now();
    double roundTrip = 2 * _network->conditions(Channel::Reliable).latency;
    auto listener = _network->_listeners.find(port);
    LoopbackTransport* server = listener == _network->_listeners.end() ? nullptr : _network->Find(listener->second);
    // A missing or full server is not a failed start: the caller gets true, then a Disconnected
    // event one round trip later. No link exists for it, so Poll passes it on unfiltered.
    if (server == nullptr || server->OpenCount() >= server->_maxConnections) {
      Queue(now + roundTrip, TransportEvent{.type = TransportEvent::Type::Disconnected, .connection = 0});
      return true;
    }
    int serverSide = server->_nextConnection++;
    // Both links open at once, ahead of their Connected events, because Poll discards a Connected
    // event whose link is not open. The place also counts against the server's maximum straight
    // away. With a latency of 0.05 s the server hears after 0.05 s and the client after 0.1 s.
    server->_links[serverSide] = Link{{_id, 0}, true};
    _links[0] = Link{{server->_id, serverSide}, true};
    server->Queue(now + roundTrip / 2,
                  TransportEvent{.type = TransportEvent::Type::Connected, .connection = serverSide});
    Queue(now + roundTrip, TransportEvent{.type = TransportEvent::Type::Connected, .connection = 0});
    return true;
  }

  std::uint16_t port() const override { return _port; }

  bool Send(int connection, Channel channel, std::span<const std::uint8_t> packet) override {
    auto link = _links.find(connection);
    if (link == _links.end() || !link->second.open) return false;
    LoopbackTransport* remote = _network->Find(link->second.remote.endpoint);
    if (remote == nullptr) return false;
    double at = _network->DeliveryTime({_id, connection}, link->second.remote, channel);
    if (at < 0) return true;  // lost on the unreliable channel
    // The bytes are copied, so the caller may reuse its buffer, and the event carries the
    // receiver's number for the connection, not the sender's.
    remote->Queue(at, TransportEvent{.type = TransportEvent::Type::Data,
                                     .connection = link->second.remote.connection,
                                     .channel = channel,
                                     .data = std::vector<std::uint8_t>(packet.begin(), packet.end())});
    return true;
  }

  void Disconnect(int connection) override {
    auto link = _links.find(connection);
    if (link == _links.end() || !link->second.open) return;
    Close(connection, link->second);
    Queue(_network->Now(), TransportEvent{.type = TransportEvent::Type::Disconnected, .connection = connection});
  }

  void Drop(int connection) override {
    auto link = _links.find(connection);
    if (link == _links.end() || !link->second.open) return;
    Close(connection, link->second);
    link->second.reported = true;  // nothing follows here
  }

  void Poll(std::vector<TransportEvent>& events) override {
    double now = _network->Now();
    while (!_inbox.empty() && _inbox.begin()->first.first <= now) {
      TransportEvent event = std::move(_inbox.begin()->second);
      _inbox.erase(_inbox.begin());
      // What was in flight when our side closed the connection is not handed over.
      auto link = _links.find(event.connection);
      bool open = link != _links.end() && link->second.open;
      if (event.type != TransportEvent::Type::Disconnected && !open) continue;
      // When both ends close before hearing from each other, two Disconnected events reach one
      // link; the flag lets only the first through.
      if (event.type == TransportEvent::Type::Disconnected && link != _links.end()) {
        if (link->second.reported) continue;
        // A remote close takes effect here, when its event is due; until then this side's link
        // still counts as open.
        link->second.open = false;
        link->second.reported = true;
      }
      events.push_back(std::move(event));
    }
  }

  void Flush() override {}

  void Shutdown() override {
    for (auto& [connection, link] : _links) {
      if (link.open) Close(connection, link);
      link.reported = true;
    }
    _inbox.clear();
    // Only a current listener gives up its port: after a first Shutdown another endpoint may have
    // taken it, and the destructor calls Shutdown again.
    if (_listening) _network->_listeners.erase(_port);
    _listening = false;
  }

  std::string Address(int connection) const override {
    auto link = _links.find(connection);
    return link == _links.end() ? "loopback:?" : Format("loopback:{0}", link->second.remote.endpoint);
  }
  // Each endpoint is a host of its own.
  std::string Host(int connection) const override { return Address(connection); }

 private:
  friend class LoopbackNetwork;
  struct Link {
    LoopbackNetwork::Peer remote;
    bool open = false;
    bool reported = false;  // its Disconnected event was handed over
  };

  bool Refuse(const std::string& why) {
    Debug::LogError(Format("Loopback transport: {0}", why));
    return false;
  }

  // Closed links stay in the map, so its size would overstate the places taken.
  int OpenCount() const {
    return static_cast<int>(std::count_if(_links.begin(), _links.end(), [](const auto& l) { return l.second.open; }));
  }

  void Queue(double at, TransportEvent event) {
    _inbox.emplace(std::make_pair(at, _network->_sequence++), std::move(event));
  }

  // Closes our side and tells the other side once what it had in flight has arrived.
  void Close(int connection, Link& link) {
    link.open = false;
    LoopbackTransport* remote = _network->Find(link.remote.endpoint);
    if (remote == nullptr) return;
    // Using the reliable channel keeps this behind earlier reliable data. Unreliable packets
    // delayed by jitter may still come later, and Poll then discards them.
    double at = _network->DeliveryTime({_id, connection}, link.remote, Channel::Reliable);
    remote->Queue(at, TransportEvent{.type = TransportEvent::Type::Disconnected, .connection = link.remote.connection});
  }

  std::shared_ptr<LoopbackNetwork> _network;
  int _id;
  std::uint16_t _port = 0;
  int _maxConnections = 0;
  bool _listening = false;
  bool _clientConnecting = false;
  int _nextConnection = 1;
  std::map<int, Link> _links;
  std::multimap<std::pair<double, std::uint64_t>, TransportEvent> _inbox;  // by delivery time, then send order
};

std::shared_ptr<LoopbackNetwork> LoopbackNetwork::Create(std::function<double()> now, std::uint32_t seed) {
  return std::shared_ptr<LoopbackNetwork>(new LoopbackNetwork(now ? std::move(now) : EngineClockNow, seed));
}

LoopbackNetwork::LoopbackNetwork(std::function<double()> now, std::uint32_t seed)
    : _now(std::move(now)), _random(seed) {}

void LoopbackNetwork::SetConditions(Channel channel, const Conditions& conditions) {
  _conditions[static_cast<int>(channel)] = conditions;
}

std::unique_ptr<Transport> LoopbackNetwork::CreateTransport() {
  // Endpoint ids are not reused, so a link to a destroyed transport finds nothing rather than a
  // newcomer.
  return std::make_unique<LoopbackTransport>(shared_from_this(), _nextEndpoint++);
}

LoopbackTransport* LoopbackNetwork::Find(int endpoint) const {
  auto it = _endpoints.find(endpoint);
  return it == _endpoints.end() ? nullptr : it->second;
}

double LoopbackNetwork::DeliveryTime(const Peer& from, const Peer& to, Channel channel) {
  const Conditions& c = conditions(channel);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double at = Now() + c.latency + (c.jitter > 0 ? c.jitter * unit(_random) : 0.0);
  if (channel == Channel::Unreliable) {
    if (c.dropChance > 0 && unit(_random) < c.dropChance) {
      ++_dropped;
      return -1.0;
    }
    return at;
  }
  // A lost reliable packet is sent again; a few losses in a row are possible.
  for (int tries = 0; tries < 8 && c.dropChance > 0 && unit(_random) < c.dropChance; ++tries) at += c.resendDelay;
  // Holds a packet back behind the one before it. With latency 0.05 and resend delay 0.1, a packet
  // sent at 1.00 and lost once arrives at 1.15; one sent at 1.02 without loss would arrive at 1.07
  // but is moved to 1.15, where the send order breaks the tie.
  double& last = _lastReliable[{{from.endpoint, from.connection}, {to.endpoint, to.connection}}];
  at = std::max(at, last);
  last = at;
  return at;
}

}  // namespace engine
