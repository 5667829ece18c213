#include "tutorial/TutorialLevel1.h"

#include <array>

#include "foundations/Role.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkManager.h"
#include "seams/PlayerDataController.h"
#include "tutorial/TutorialKeys.h"

namespace Tutorial {

namespace {

constexpr std::array<const char*, TutorialLevel1::kWaves> kWaveKeys = {"Wave1Completed", "Wave2Completed",
                                                                       "Wave3Completed"};
// The battle stands for the tutorial arena: its last wave ends the arena, and the start scene
// sends a player who holds this key to the home base.
constexpr const char* kArenaCompleted = "TutorialArenaCompleted";

}  // namespace

TutorialLevel1::Resume TutorialLevel1::ResumeFor(const OrderedKeySet& mainKeys) {
  // The waves are passed in order: the first key missing is the wave to play.
  int passed = 0;
  while (passed < kWaves && mainKeys.Contains(kWaveKeys[static_cast<std::size_t>(passed)])) ++passed;
  if (passed == kWaves) return {.wave = 0, .startedWave = 0, .allPassed = true};
  return {.wave = passed, .startedWave = passed, .allPassed = false};
}

void TutorialLevel1::Start() {
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->LocalPlayerStatistics.PassedWavesCount.AddListener(this, [this](int passed) { RecordPassedWaves(passed); });
  hud->PlayerDeadCount.AddListener(this, [this](int) { Refill(); });
  hud->CurrentWave.AddListener(this, [this](int) { Refill(); });
  StartRoutine(ResumeAfterLogin());
}

engine::Routine TutorialLevel1::ResumeAfterLogin() {
  engine::Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
  co_await authenticated;
  co_await engine::WaitWhile{[this] { return WaitsForItsSpawn(); }};
  ApplyResume(ResumeFor(PlayerDataController::Instanse()->TutorialMainState.Value()));
  _resumed = true;
}

bool TutorialLevel1::WaitsForItsSpawn() const {
  AtackWavesManager* waves = Waves.get();
  if (waves == nullptr || Role::Of(waves->netIdentity()) != Role::Peer::Unspawned) return false;
  for (engine::NetworkManager* network : engine::FindObjectsOfType<engine::NetworkManager>()) {
    if (network->isNetworkActive()) return true;
  }
  return false;
}

void TutorialLevel1::ApplyResume(const Resume& resume) {
  AtackWavesManager* waves = Waves.get();
  if (waves == nullptr) {
    engine::Debug::LogError("The tutorial level has no wave director: its waves cannot resume", this);
    return;
  }
  // A client that does not serve the match hears the director's values from its server: its
  // own writes would stand until the server's next change of them. Its server plays the waves
  // from the first, so its passed waves count from there too.
  const bool ownsWaves = !waves->isClient() || waves->isServer();
  if (resume.allPassed) {
    Grant(Weapon1);
    Grant(Weapon2);
    if (ownsWaves) waves->LastWaveCompleted.Invoke();
    return;
  }
  if (ownsWaves) {
    _startedWave = resume.startedWave;
    waves->NetworkCurrentWave(resume.wave);
  }
  if (resume.startedWave >= 1) Grant(Weapon1);
  if (resume.startedWave >= 2) Grant(Weapon2);
  if (ownsWaves) waves->SetNetworkActive(true);
}

void TutorialLevel1::RecordPassedWaves(int passedWaves) {
  const int passed = passedWaves + _startedWave;
  const std::array<const std::string*, kWaves> grants = {&Weapon1, &Weapon2, nullptr};
  for (int i = 0; i < kWaves && passed >= i + 1; ++i) {
    EventValue<OrderedKeySet>& keys = PlayerDataController::Instanse()->TutorialMainState;
    keys.MutableValue().Add(kWaveKeys[static_cast<std::size_t>(i)]);
    if (i == kWaves - 1) keys.MutableValue().Add(kArenaCompleted);
    keys.Invoke();
    SaveTutorialKeys();
    if (const std::string* weapon = grants[static_cast<std::size_t>(i)]) Grant(*weapon);
  }
}

void TutorialLevel1::Grant(const std::string& weapon) {
  if (TryAddWeapons && !weapon.empty()) TryAddWeapons(weapon);
}

void TutorialLevel1::Refill() {
  if (RefreshWeaponAmmo) RefreshWeaponAmmo();
}

}  // namespace Tutorial
