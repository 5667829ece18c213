#pragma once
// How the server benches split a frame's time into its parts: a scope's time added to one part,
// and a network manager whose frame counts to the part it is given (the server's networking, or
// the clients' work, which a bench takes out of the server's frame).

#include <chrono>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/core/Engine.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkManager.h"

namespace benchsupport {

// The clock of the split. A frame of 500 enemies opens some 3,000 timed scopes (each enemy's AI
// and body, each client's copy of it): at the 40-odd ns of a steady_clock reading that is 0.2 ms
// of clock a frame, most of it charged to the server's frame. The processor's time-stamp counter
// (constant-rate on the machines we run on) is read in a few ns; it is turned into seconds by a
// rate measured against steady_clock once. Elsewhere steady_clock stands in.
struct Clock {
  using time_point = std::uint64_t;  // ticks
  static time_point now() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<time_point>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
  }
  // Seconds a tick: measured over 50 ms, before main, so that no timed frame pays for it.
  static double MeasureTick() {
#if defined(__x86_64__) || defined(__i386__)
    const auto wallStart = std::chrono::steady_clock::now();
    const time_point ticksStart = now();
    while (std::chrono::steady_clock::now() - wallStart < std::chrono::milliseconds(50)) {
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return wall / static_cast<double>(now() - ticksStart);
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::duration(1)).count();
#endif
  }
};

inline const double kTickSeconds = Clock::MeasureTick();

inline double Since(Clock::time_point start) { return static_cast<double>(Clock::now() - start) * kTickSeconds; }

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
