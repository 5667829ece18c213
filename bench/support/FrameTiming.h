#pragma once
// How the server benches split a frame's time into its parts: a scope's time added to one part,
// and a network manager whose frame counts to the part it is given (the server's networking, or
// the clients' work, which a bench takes out of the server's frame).

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkManager.h"

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One timed frame of `seconds` on the engine's manual clock. The timed frames go through here
// alone, so that a profiler can be told to count only them:
//   valgrind --tool=callgrind --toggle-collect='benchsupport::TimedFrame*' <bench>
[[gnu::noinline]] inline void TimedFrame(engine::Engine& engine, double seconds) {
  engine.manualClock()->Advance(seconds);
  engine.Step();
}

// Adds the time of its scope to one part of the split.
class Timed {
 public:
  explicit Timed(double& into) : _into(into), _start(Clock::now()) {}
  ~Timed() { _into += Since(_start); }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  double& _into;
  Clock::time_point _start;
};

class TimedNetworkManager final : public engine::NetworkManager {
 public:
  double* part = nullptr;  // set when the peer is made
  void Update() override {
    Timed timed(*part);
    engine::NetworkManager::Update();
  }
  void LateUpdate() override {
    Timed timed(*part);
    engine::NetworkManager::LateUpdate();
  }
};

// The bytes the clients' connections received (or sent) so far, summed.
inline std::uint64_t ClientBytes(const std::vector<TimedNetworkManager*>& clients, bool received) {
  std::uint64_t sum = 0;
  for (TimedNetworkManager* client : clients) {
    engine::NetworkConnection* connection = client->client()->connection();
    sum += received ? connection->bytesReceived() : connection->bytesSent();
  }
  return sum;
}

}  // namespace benchsupport
