#pragma once
// What one pass of the wave loop does, decided from the counts the pass sees: no unit, network
// or clock in it, so that the loop's rules read (and are tried) apart from its waits.

#include <cstddef>

// The counts of the running wave at one moment of a pass.
struct WavePassCounts {
  bool endlessWave = false;       // fillers and no counted record: the wave never ends by itself
  int remainedEnemies = 0;        // counted enemies not yet dead (waiting and alive, herds included)
  std::size_t activeEnemies = 0;  // counted enemies alive
  std::size_t activeFillers = 0;  // fillers alive
  float cap = 0.f;                // most enemies alive at once: the wave's, times the co-op coefficient
  bool countedWaiting = false;    // counted records still to spawn
  bool fillersWaiting = false;    // filler records to spawn
  bool alliesWaiting = false;     // ally records to spawn
  double now = 0.0;               // game time
  double nextAlliesTime = 0.0;    // no ally fill-up before this
  std::size_t people = 0;         // players and allies alive
};

// The filler step of a pass in which no counted enemy came.
enum class WaveFillerStep {
  None,
  Spawn,             // the next filler in turn
  BecomeLastEnemies  // the fillers alive count as the wave's last enemies
};

struct WaveSpawnDecision {
  // Players plus allies that an ally fill-up aims at.
  static constexpr std::size_t kPeopleSideSize = 4;

  bool waveOver = false;      // no counted enemy left and no filler alive (never for an endless wave)
  bool spawnCounted = false;  // the next counted record spawns
  bool fillAllies = false;    // allies are due and the people's side is short
  WaveFillerStep filler = WaveFillerStep::None;

  static WaveSpawnDecision Decide(const WavePassCounts& counts);
  // The fill-up goes on while the people's side is short.
  static bool PeopleShort(std::size_t people) { return people < kPeopleSideSize; }
};
