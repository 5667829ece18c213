#include "match/LevelProgressManager.h"

#include "match/AtackWavesManager.h"

LevelProgressManager::WaveItem::WaveItem(AtackWavesManager* manager, int waveId) : _manager(manager), _waveId(waveId) {}

bool LevelProgressManager::WaveItem::Equals(const AtackWavesManager* manager, int waveId) const {
  return _manager.get() == manager && _waveId == waveId;
}

LevelProgressManager* LevelProgressManager::instance() { return _instance; }

void LevelProgressManager::LoadCurrentConfig() {}
engine::Task<void> LevelProgressManager::LoadCurrentConfigTask() { return engine::CompletedTask(); }
void LevelProgressManager::SaveCurrentConfig() {}
void LevelProgressManager::SetPlayerRules() {}
void LevelProgressManager::UpdateLocalRules() {}
void LevelProgressManager::SpawnHerds(const ProgressItem&) {}
void LevelProgressManager::SetActiveSpawner(NetworkStartPosition*) {}
void LevelProgressManager::DeactivateAllObects() {}
void LevelProgressManager::CheckWave() {}
void LevelProgressManager::CheckGameEndConditions() {}
void LevelProgressManager::ServerEndWaves() {}
void LevelProgressManager::ServerEndGame(bool) {}
void LevelProgressManager::ServerEndTimer() {}
void LevelProgressManager::Awake() {}
void LevelProgressManager::Start() {}
void LevelProgressManager::Update() {}
void LevelProgressManager::OnStartClient() {}
void LevelProgressManager::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}
