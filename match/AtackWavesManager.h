#pragma once
// The wave director of one location: its waves in order and the timings the level scenario
// sets. The wave loop that runs them on the server comes with the rest of match play.

#include <string>
#include <vector>

#include "config/LevelsConfig.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/SyncVars.h"

class AtackWavesManager : public engine::NetworkBehaviour {
 public:
  // One wave: spawn records as texts ("type[:minPlayers[:samples]]"), the most enemies of the
  // wave at once and its countdown; the same record the level scenario carries.
  using AtackWave = LevelsConfig::LevelConfig::Wave;

  int WaveOffset = 1;  // added to the wave index for what players see
  bool RepeatLastWave = true;
  float MinSpawnInterval = 0.2f;  // seconds
  float MaxSpawnInterval = 1.f;
  float AlliesSpawnInterval = 15.f;
  std::vector<AtackWave> Waves;

  int StartTimer() const { return _sync.startTimer; }
  void NetworkStartTimer(int value) { SetSyncVar(_sync.startTimer, value); }
  bool NetworkActive() const { return _sync.active; }
  // While on, the director runs its waves on the server.
  void SetNetworkActive(bool value) { SetSyncVar(_sync.active, value); }

 protected:
  struct SyncState {
    int startTimer = 0;
    bool active = false;
  };
  static constexpr auto kSyncTable =
      engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::startTimer>(), engine::Sync<&SyncState::active>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};
