#include "match/AtackWavesManager.h"

#include "match/Herd.h"
#include "match/SpawnerPosition.h"
#include "units/Unit.h"

void AtackWavesManager::SetHerds(std::vector<engine::Ref<Herd>> herds) {
  _herds = std::move(herds);
  SpawnHerds();
}
void AtackWavesManager::SpawnHerds() {}
void AtackWavesManager::Spawn() {}
void AtackWavesManager::RespawnAllPlayers() {}
bool AtackWavesManager::AllPlayerDead() const { return true; }
void AtackWavesManager::StartWaveTask() {}
engine::Task<Unit*> AtackWavesManager::SpawnNewZombie(const MobSpawnInfo&) { co_return nullptr; }
SpawnerPosition* AtackWavesManager::GetSpawnerPosition(const std::string&) { return nullptr; }
void AtackWavesManager::RemoveOldActiveEnemy(std::vector<engine::Ref<Unit>>&, bool) {}
void AtackWavesManager::RemoveUnit(float, Unit*) {}
void AtackWavesManager::RemoveAllEnemy() {}
void AtackWavesManager::ZombieChanged(const std::vector<engine::Ref<Unit>>&, const std::deque<MobSpawnInfo>&,
                                      const std::deque<MobSpawnInfo>&) {}
void AtackWavesManager::OnStartServer() {}
void AtackWavesManager::Start() {}
void AtackWavesManager::Update() {}
void AtackWavesManager::OnDestroy() { *_alive = false; }
void AtackWavesManager::Inc(Counter& dic, const std::string& key) {
  for (auto& [k, v] : dic) {
    if (k == key) {
      ++v;
      return;
    }
  }
  dic.emplace_back(key, 1);
}
engine::Routine AtackWavesManager::StartWave() { co_return; }
engine::Routine AtackWavesManager::RemoveUnitRoutine(float, engine::Ref<Unit>) { co_return; }
engine::Routine AtackWavesManager::TutorialWaveNotice() { co_return; }
engine::Task<void> AtackWavesManager::WaveLoop() { co_return; }
void AtackWavesManager::StartWaveStarter() {}
void AtackWavesManager::ClientZombieCompositionHasChanged(std::vector<ZombiMetaTypeCount>) {}
void AtackWavesManager::ClientStartWave() {}
void AtackWavesManager::ClientEndWave() {}

void engine::NetworkArg<std::vector<AtackWavesManager::ZombiMetaTypeCount>>::Write(
    NetworkWriter& w, const std::vector<AtackWavesManager::ZombiMetaTypeCount>& list) {
  w.WriteUInt16(static_cast<std::uint16_t>(list.size()));
  for (const auto& entry : list) {
    w.WriteString(entry.ZombieIcon);
    w.WritePackedUInt32(static_cast<std::uint32_t>(entry.Count));
  }
}

std::vector<AtackWavesManager::ZombiMetaTypeCount>
engine::NetworkArg<std::vector<AtackWavesManager::ZombiMetaTypeCount>>::Read(NetworkReader& r, const CallContext&) {
  std::uint16_t count = r.ReadUInt16();
  std::vector<AtackWavesManager::ZombiMetaTypeCount> list;
  for (std::uint16_t i = 0; i < count && !r.failed(); ++i) {
    AtackWavesManager::ZombiMetaTypeCount entry;
    entry.ZombieIcon = r.ReadString();
    entry.Count = static_cast<int>(r.ReadPackedUInt32());
    list.push_back(std::move(entry));
  }
  return list;
}
