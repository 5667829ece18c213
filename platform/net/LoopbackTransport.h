#pragma once
// An in-process network for tests: transports made by one LoopbackNetwork reach each other by
// port, on the engine clock, so a test with a manual clock decides when packets arrive. Each
// channel can be given latency, jitter and loss:
//   - the reliable channel keeps ENet's promise: nothing is lost and order is kept; a "lost"
//     packet arrives one resend delay later, and so does everything behind it;
//   - the unreliable channel loses packets and lets jitter reorder them.
// Random choices come from a seeded generator, so a run repeats exactly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/net/Transport.h"

namespace engine {

class LoopbackTransport;

class LoopbackNetwork : public std::enable_shared_from_this<LoopbackNetwork> {
 public:
  struct Conditions {
    double latency = 0.0;      // seconds, one way, >= 0
    double jitter = 0.0;       // seconds, >= 0: each packet waits a further uniform [0, jitter)
    double dropChance = 0.0;   // 0 to 1
    double resendDelay = 0.1;  // seconds a lost reliable packet costs
  };

  // `now` gives the time in seconds; by default the current engine's clock.
  static std::shared_ptr<LoopbackNetwork> Create(std::function<double()> now = {}, std::uint32_t seed = 1);

  void SetConditions(Channel channel, const Conditions& conditions);
  const Conditions& conditions(Channel channel) const { return _conditions[static_cast<int>(channel)]; }

  std::unique_ptr<Transport> CreateTransport();

  // Packets given to Send on the unreliable channel that were dropped.
  int droppedPackets() const { return _dropped; }

 private:
  friend class LoopbackTransport;

  struct Peer {
    int endpoint = 0;
    int connection = 0;
  };

  LoopbackNetwork(std::function<double()> now, std::uint32_t seed);
  double Now() const { return _now(); }
  LoopbackTransport* Find(int endpoint) const;
  // Delivery time of a packet sent now on `channel` from `from` to `to`, or a negative value
  // when it is lost.
  double DeliveryTime(const Peer& from, const Peer& to, Channel channel);

  std::function<double()> _now;
  std::mt19937 _random;
  Conditions _conditions[kChannelCount];
  std::map<int, LoopbackTransport*> _endpoints;  // by id; endpoints unregister when their transport dies
  std::map<std::uint16_t, int> _listeners;       // port -> endpoint id
  // Last delivery time of the reliable channel per direction, to keep its order.
  std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, double> _lastReliable;
  int _nextEndpoint = 1;
  std::uint16_t _nextPort = 40000;
  std::uint64_t _sequence = 0;
  int _dropped = 0;
};

}  // namespace engine
