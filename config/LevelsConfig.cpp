#include "config/LevelsConfig.h"

#include <climits>

#include "config/ConfigController.h"
#include "config/ConfigKeys.h"
#include "config/HTTPConfigsController.h"
#include "foundations/Localization.h"
#include "match/AtackWavesManager.h"
#include "match/Herd.h"
#include "match/LevelProgressManager.h"
#include "match/Location.h"
#include "net/LoadScene.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "ui/AbstractUIManager.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"

namespace {

// The rules record read from the JSON of a section: same-named fields take the section's values.
template <class Section>
Arrangement::GameRulesConfig RulesFrom(const std::shared_ptr<Section>& section, std::string_view gameMode) {
  Arrangement::GameRulesConfig rules;
  if (!section) {
    engine::Debug::LogWarning(engine::Format("The scenario has no section for the game mode {0}; default rules", gameMode));
    return rules;
  }
  nlohmann::json document = *section;
  from_json(document, rules);
  return rules;
}

AtackWavesManager* WavesOf(const LevelProgressManager::ProgressItem& item) {
  Location* location = item.AtackWavesLocation.get();
  return location != nullptr ? location->WavesManager.get() : nullptr;
}

}  // namespace

Arrangement::GameRulesConfig LevelsConfig::LevelConfig::GetGameRules(std::string_view gameMode) const {
  Arrangement::GameRulesConfig rules;
  if (gameMode == "Supplies") {
    rules = RulesFrom(Supplies, gameMode);
    rules.MaxTakenItems = 1;
    rules.PlayerCanThrowItem = true;
    rules.StatisticsOptions.ShowSupplies = true;
    rules.StatisticsOptions.ShowKillingCount = true;
    rules.Goal = Arrangement::Goal::DeliveredObjects;
    rules.IsVisibleWaveCompositionView = false;
    rules.AutoTakeItems = true;
  } else if (gameMode == "Samples") {
    rules = RulesFrom(Samples, gameMode);
    rules.MaxTakenItems = INT_MAX;
    rules.StatisticsOptions.ShowSamples = true;
    rules.StatisticsOptions.ShowKillingCount = true;
    rules.Goal = Arrangement::Goal::Samples;
    rules.IsVisibleWaveCompositionView = false;
    rules.AutoTakeItems = true;
  } else if (gameMode == "Boss") {
    rules = RulesFrom(Boss, gameMode);
    rules.AutoShoot = false;
    rules.StatisticsOptions.DamageShare = true;
    rules.Goal = Arrangement::Goal::KillBoss;
    rules.IsVisibleWaveCompositionView = false;
  } else {
    if (gameMode == "Clearing" || gameMode == "Tutorial") rules = RulesFrom(Clearing, gameMode);
    rules.StatisticsOptions.ShowKillingCount = true;
    rules.Goal = Arrangement::Goal::KillAll;
    rules.IsVisibleWaveCompositionView = true;
  }
  return rules;
}

engine::Task<std::shared_ptr<LevelsConfig::LevelConfig>> LevelsConfig::GetScenario(std::string scenarioName,
                                                                                  std::function<void()> onDownloadError) {
  if (!ConfigKeys::IsSafeName(scenarioName)) {
    engine::Debug::LogError(engine::Format("Scenario name \"{0}\" cannot name a document", scenarioName));
    co_return nullptr;
  }
  std::string key = engine::Format("scenarios/{0}.json", scenarioName);
  bool errorReported = false;
  while (true) {
    engine::Task<std::optional<LevelConfig>> load = HTTPConfigsController::LoadConfig<LevelConfig>(key);
    std::optional<LevelConfig> result = co_await load;
    if (result) co_return std::make_shared<LevelConfig>(std::move(*result));
    if (!errorReported) {
      errorReported = true;
      if (onDownloadError) onDownloadError();
      engine::Task<void> pause = engine::Delay(1000);
      co_await pause;
    }
  }
}

engine::Task<void> LevelsConfig::ShowLoadError() {
  engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadLevelConfigError"));
  co_await closed;
}

engine::Task<void> LevelsConfig::LoadScenario(std::shared_ptr<LevelConfig> config,
                                              LevelProgressManager* levelProgressManager) {
  if (config == nullptr) {
    engine::Task<void> shown = ShowLoadError();
    co_await shown;
    co_return;
  }
  Rewrite(levelProgressManager, *config);
}

engine::Task<void> LevelsConfig::OldLoad(std::string sceneName, LevelProgressManager* levelProgressManager) {
  std::string scenario = LoadScene::CurrentScenario.empty() ? "0" : LoadScene::CurrentScenario;
  std::optional<LevelConfig> config;
  if (ConfigKeys::IsSafeName(sceneName) && ConfigKeys::IsSafeName(scenario)) {
    engine::Task<std::optional<LevelConfig>> load =
        HTTPConfigsController::LoadConfig<LevelConfig>(engine::Format("levels/{0}[{1}].json", sceneName, scenario));
    config = co_await load;
  } else {
    engine::Debug::LogError(engine::Format("Level \"{0}\" with scenario \"{1}\" cannot name a document", sceneName, scenario));
  }
  engine::Ref<LevelProgressManager> level(levelProgressManager);
  if (!config || !level) {
    engine::Task<void> shown = ShowLoadError();
    co_await shown;
    co_return;
  }
  Rewrite(level.get(), *config);
}

void LevelsConfig::Rewrite(LevelProgressManager* levelProgressManager, const LevelConfig& config) {
  if (levelProgressManager == nullptr || config.ConfigVersion != "1.0") return;
  Rewrite1(levelProgressManager, config);
}

void LevelsConfig::Rewrite1(LevelProgressManager* levelProgressManager, const LevelConfig& config) {
  if (auto* arrangement = levelProgressManager->GetComponentInParent<Arrangement>(true)) {
    const std::string& mode = arrangement->GameMode;
    if (mode == "Boss") arrangement->Boss = config.Boss;
    if (mode == "Clearing") arrangement->Clearing = config.Clearing;
    if (mode == "Samples") arrangement->Samples = config.Samples;
    if (mode == "Supplies") arrangement->Supplies = config.Supplies;
  }
  const auto& locations = levelProgressManager->ProgressObjects;
  std::size_t n = std::min(config.WavesManagers.size(), locations.size());
  for (std::size_t i = 0; i < n; ++i) {
    const LevelConfig::WavesManager& entry = config.WavesManagers[i];
    if (AtackWavesManager* waves = WavesOf(locations[i])) {
      waves->WaveOffset = entry.WaveOffset;
      waves->NetworkStartTimer(entry.StartTimer);
      waves->RepeatLastWave = entry.RepeatLastWave;
      waves->MinSpawnInterval = entry.MinSpawnInterval;
      waves->MaxSpawnInterval = entry.MaxSpawnInterval;
      waves->AlliesSpawnInterval = entry.AlliesSpawnInterval;
      waves->Waves.clear();
      for (const LevelConfig::Wave& wave : entry.Waves) {
        AtackWavesManager::AtackWave made;
        made.StartTimer = wave.StartTimer;
        made.MaxZombieCount = wave.MaxZombieCount;
        made.Allies = wave.Allies;
        made.InfiniteZombies = wave.InfiniteZombies;
        made.Zombies = wave.Zombies;
        waves->Waves.push_back(std::move(made));
      }
    } else {
      engine::Debug::LogError(engine::Format("Location {0} of the level has no wave manager", i));
    }
    const auto& herds = locations[i].Herds;
    for (const auto& herd : herds) {
      if (herd) herd->Mobs.clear();
    }
    for (const LevelConfig::Herd& entry : entry.Herds) {
      Herd* found = nullptr;
      for (const auto& herd : herds) {
        if (herd && herd->gameObject()->name() == entry.Name) {
          found = herd.get();
          break;
        }
      }
      if (found == nullptr) {
        engine::Debug::LogError(engine::Format("Herd {0} not found", entry.Name));
        continue;
      }
      found->Mobs = entry.Mobs;
      found->AwakenWhenRespawning = entry.AwakenWhenRespawning;
      found->DamageActivation = entry.DamageActivation;
      found->KillActivation = entry.KillActivation;
      found->ZeroReward = entry.ZeroReward;
    }
  }
}

LevelsConfig::LevelConfig LevelsConfig::Convert(LevelProgressManager* levelProgressManager) {
  LevelConfig config;
  if (levelProgressManager == nullptr) return config;
  if (auto* arrangement = levelProgressManager->GetComponentInParent<Arrangement>(true)) {
    const std::string& mode = arrangement->GameMode;
    if (mode == "Boss") config.Boss = arrangement->Boss;
    if (mode == "Clearing") config.Clearing = arrangement->Clearing;
    if (mode == "Samples") config.Samples = arrangement->Samples;
    if (mode == "Supplies") config.Supplies = arrangement->Supplies;
  }
  for (const auto& location : levelProgressManager->ProgressObjects) {
    LevelConfig::WavesManager entry;
    if (AtackWavesManager* waves = WavesOf(location)) {
      entry.WaveOffset = waves->WaveOffset;
      entry.StartTimer = waves->StartTimer();
      entry.RepeatLastWave = waves->RepeatLastWave;
      entry.MinSpawnInterval = waves->MinSpawnInterval;
      entry.MaxSpawnInterval = waves->MaxSpawnInterval;
      entry.AlliesSpawnInterval = waves->AlliesSpawnInterval;
      for (const AtackWavesManager::AtackWave& wave : waves->Waves) {
        entry.Waves.push_back({wave.Zombies, wave.InfiniteZombies, wave.Allies, wave.MaxZombieCount, wave.StartTimer});
      }
    }
    for (const auto& herd : location.Herds) {
      if (!herd) continue;
      entry.Herds.push_back({herd->gameObject()->name(), herd->Mobs, herd->AwakenWhenRespawning, herd->ZeroReward,
                             herd->DamageActivation, herd->KillActivation});
    }
    config.WavesManagers.push_back(std::move(entry));
  }
  return config;
}

void LevelsConfig::LoadScenarioInEditor(const std::string& scenarioName, LevelProgressManager* levelProgressManager) {
  try {
    Rewrite(levelProgressManager,
            EditorConfigsControleer::GetObject<LevelConfig>(engine::Format("scenarios/{0}.json", scenarioName)));
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("Download Level Config Error: {0}", e.what()));
  }
}

namespace {
void SaveInEditor(const std::string& key, LevelProgressManager* levelProgressManager) {
  try {
    EditorConfigsControleer::SaveObject(key, LevelsConfig::Convert(levelProgressManager));
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("Level config not saved: {0}", e.what()));
  }
}
}  // namespace

void LevelsConfig::SaveScenarioInEditor(const std::string& scenarioName, LevelProgressManager* levelProgressManager) {
  SaveInEditor(engine::Format("scenarios/{0}.json", scenarioName), levelProgressManager);
}

void LevelsConfig::OldSaveConfig(const std::string& sceneName, LevelProgressManager* levelProgressManager) {
  SaveInEditor(engine::Format("levels/{0}[0].json", sceneName), levelProgressManager);
}

void Arrangement::LoadScenarioInEditor(const std::string& scenario) {
  LevelsConfig::LoadScenarioInEditor(scenario, GetComponentInChildren<LevelProgressManager>(true));
}

void Arrangement::SaveScenarioInEditor(const std::string& scenario) {
  LevelsConfig::SaveScenarioInEditor(scenario, GetComponentInChildren<LevelProgressManager>(true));
}

UnitType* LevelsConfig::LoadUnitType(std::string_view name) {
  const auto& types = UnitTypeManager::AllUnitTypes();
  auto it = types.find(name);
  if (it == types.end()) {
    engine::Debug::LogError(engine::Format("Unit not found {0}", name));
    return nullptr;
  }
  if (!it->second) engine::Debug::LogError(engine::Format("Unit is null in resource: {0}", name));
  return it->second.get();
}
