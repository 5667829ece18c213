#pragma once
// The apps' transport: ENet over UDP, with channel 0 reliable and ordered and channel 1
// unreliable and unsequenced.
//
// ENet is serviced from the main thread with a zero timeout (Poll and Flush), so it never
// blocks the frame loop and needs no lock: ENet is not thread-safe, and every message is
// handled on the main thread anyway. The one call that could block, resolving a host name,
// runs on a worker thread; numeric addresses connect at once. ENet's protocol timers (resends,
// time-outs) run on the engine clock: ENet's time is moved to it before each service, and never
// back, so where the engine clock stands still ENet still sees real time pass.
//
// A server's slots are guarded: a connection that has not finished connecting within
// connectTimeout (on the engine clock) is dropped, no one address holds more than
// slotsPerAddress slots, and whenever fewer than freeSlots slots are free the half-open
// connections make way (the oldest of the address holding the most of them first), so a burst
// of half-open connections can neither fill the host nor keep it full. A connected peer that
// stops answering is let go after peerTimeout.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Task.h"
#include "platform/net/NetworkLog.h"
#include "platform/net/Transport.h"

struct _ENetHost;
struct _ENetPeer;

namespace engine {

class EnetTransport final : public Transport {
 public:
  struct ServerLimits {
    int spareSlots = 4;           // slots beyond the server's connections, for those on their way in or out
    int slotsPerAddress = 4;      // slots one remote address may hold, at least 1
    double connectTimeout = 5.0;  // seconds a connection may take to finish connecting, above 0
    int freeSlots = 0;            // slots kept free for newcomers by dropping half-open connections, >= 0
    double peerTimeout = 0.0;     // seconds a connected peer may leave packets unanswered; 0: ENet's own (5 to 30)
  };

  EnetTransport();
  explicit EnetTransport(ServerLimits limits);
  ~EnetTransport() override;

  bool StartServer(std::uint16_t port, int maxConnections) override;
  bool StartClient(std::string_view host, std::uint16_t port) override;
  std::uint16_t port() const override { return _port; }
  bool Send(int connection, Channel channel, std::span<const std::uint8_t> packet) override;
  void Disconnect(int connection) override;
  void Drop(int connection) override;
  void Poll(std::vector<TransportEvent>& events) override;
  void Flush() override;
  void Shutdown() override;
  std::string Address(int connection) const override;
  std::string Host(int connection) const override;

  // A server's connections that have started connecting and not finished.
  int halfOpenCount() const { return static_cast<int>(_halfOpen.size()); }

 private:
  struct HalfOpen {
    std::uint32_t connectId = 0;  // tells a new connection in the same slot from the old one
    double since = 0.0;           // engine time it was first seen
    std::uint64_t order = 0;      // when it was first seen, among the others
  };
  // Drops the half-open connections that took too long; notes the new ones.
  void DropStaleHalfOpen(double now);
  // Drops half-open connections while fewer than freeSlots slots are free.
  void KeepSlotsFree(double now);

  bool Connect(std::uint32_t host);
  void FinishResolving(std::vector<TransportEvent>& events);

  ServerLimits _limits;
  _ENetHost* _host = nullptr;
  bool _server = false;
  std::uint16_t _port = 0;
  int _nextConnection = 1;
  std::map<int, _ENetPeer*> _peers;  // open connections; a client's server is connection 0
  std::optional<Task<std::optional<std::uint32_t>>> _resolving;
  std::string _resolvingHost;
  std::map<_ENetPeer*, HalfOpen> _halfOpen;
  std::uint64_t _halfOpenSeen = 0;
  netlog::CountedLine _staleLine;
  netlog::CountedLine _makeWayLine;
};

}  // namespace engine
