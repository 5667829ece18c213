/*
 * Carries level settings between a LevelConfig document and a live level, in both directions.
 * Loading paths end in Rewrite, which checks the version and lets Rewrite1 write the rule section,
 * wave settings and herds; saving paths go through Convert, which reads the same values back.
 * Locations are paired with document entries by index and herds by object name, so reordering
 * locations or renaming herd objects changes what an existing document applies to. The code keeps
 * no state of its own: the level and the document are passed in on each call.
 */
#include "match/LevelScenario.h"

#include "config/ConfigController.h"
#include "foundations/Localization.h"
#include "foundations/MatchSelection.h"
#include "match/AtackWavesManager.h"
#include "match/Herd.h"
#include "match/LevelProgressManager.h"
#include "match/Location.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "rules/Arrangement.h"
#include "rules/GameModes.h"
#include "seams/AbstractUIManager.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"

namespace {

// Null both for an empty location reference and for a location without a wave director, so callers
// need only one check.
AtackWavesManager* WavesOf(const LevelProgressManager::ProgressItem& item) {
  Location* location = item.AtackWavesLocation.get();
  return location != nullptr ? location->WavesManager.get() : nullptr;
}

// The row of the arrangement's mode when that mode owns a rule section.
const GameModes::Mode* OwnedModeOf(const Arrangement& arrangement) {
  // An unknown mode and a mode without its own section both give null, and callers then copy no
  // rules at all.
  const GameModes::Mode* mode = GameModes::Find(arrangement.GameMode);
  return mode != nullptr && mode->OwnsSection ? mode : nullptr;
}

}  // namespace

engine::Task<void> LevelScenario::ShowLoadError() {
  engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadLevelConfigError"));
  co_await closed;
}

engine::Task<void> LevelScenario::LoadScenario(std::shared_ptr<LevelConfig> config,
                                               LevelProgressManager* levelProgressManager) {
  if (config == nullptr) {
    engine::Task<void> shown = ShowLoadError();
    co_await shown;
    co_return;
  }
  Rewrite(levelProgressManager, *config);
}

engine::Task<void> LevelScenario::OldLoad(std::string sceneName, LevelProgressManager* levelProgressManager) {
  // The scenario is read before the download is awaited, so a later change of the selection does
  // not affect this load.
  std::string scenario = MatchSelection::CurrentScenario.empty() ? "0" : MatchSelection::CurrentScenario;
  engine::Task<std::optional<LevelConfig>> load = LevelsConfig::GetOldLevelConfig(std::move(sceneName), scenario);
  std::optional<LevelConfig> config = co_await load;
  engine::Ref<LevelProgressManager> level(levelProgressManager);
  if (!config || !level) {
    engine::Task<void> shown = ShowLoadError();
    co_await shown;
    co_return;
  }
  Rewrite(level.get(), *config);
}

void LevelScenario::Rewrite(LevelProgressManager* levelProgressManager, const LevelConfig& config) {
  // The match is exact: a document with any other version string, even "1", is dropped here
  // without a log or a dialog, and the level keeps its settings.
  if (levelProgressManager == nullptr || config.ConfigVersion != "1.0") return;
  Rewrite1(levelProgressManager, config);
}

void LevelScenario::Rewrite1(LevelProgressManager* levelProgressManager, const LevelConfig& config) {
  if (auto* arrangement = levelProgressManager->GetComponentInParent<Arrangement>(true)) {
    if (const GameModes::Mode* mode = OwnedModeOf(*arrangement)) {
      // The source comes first and the target second; Convert makes the same call with the two
      // swapped.
      GameModes::CopySection(mode->RulesSection, config, *arrangement);
    }
  }
  const auto& locations = levelProgressManager->ProgressObjects;
  // Only pairs present on both sides are applied. With 3 entries and 2 locations n is 2 and the
  // third entry is ignored; with 1 entry and 2 locations the second location keeps its waves and
  // herds.
  std::size_t n = std::min(config.WavesManagers.size(), locations.size());
  for (std::size_t i = 0; i < n; ++i) {
    const LevelConfig::WavesManager& entry = config.WavesManagers[i];
    if (AtackWavesManager* waves = WavesOf(locations[i])) {
      waves->WaveOffset = entry.WaveOffset;
      // The start timer goes through its setter and Convert reads it with StartTimer(); the other
      // wave settings are assigned directly. A setting added here needs its counterpart in
      // Convert, or saving a level would lose it.
      waves->NetworkStartTimer(entry.StartTimer);
      waves->RepeatLastWave = entry.RepeatLastWave;
      waves->MinSpawnInterval = entry.MinSpawnInterval;
      waves->MaxSpawnInterval = entry.MaxSpawnInterval;
      waves->AlliesSpawnInterval = entry.AlliesSpawnInterval;
      waves->Waves = entry.Waves;
    } else {
      // Only the wave settings are skipped; the herds of this location are still filled below.
      engine::Debug::LogError(engine::Format("Location {0} of the level has no wave manager", i));
    }
    const auto& herds = locations[i].Herds;
    // Emptied first, so a herd the document does not mention ends up without mobs. If the level
    // has herds A and B and the entry lists only A, B loses its mobs but keeps its flags.
    for (const auto& herd : herds) {
      if (herd) herd->Mobs.clear();
    }
    // The range still means the outer wave entry; inside the body the same name means the herd
    // entry.
    for (const LevelConfig::Herd& entry : entry.Herds) {
      Herd* found = nullptr;
      for (const auto& herd : herds) {
        // The first herd with the name wins, so a second one of that name in the location stays
        // empty. If the document repeats a name, its last entry overwrites the earlier ones.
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

LevelScenario::LevelConfig LevelScenario::Convert(LevelProgressManager* levelProgressManager) {
  LevelConfig config;
  // Without a level the result is a default document, not an error.
  if (levelProgressManager == nullptr) return config;
  if (auto* arrangement = levelProgressManager->GetComponentInParent<Arrangement>(true)) {
    if (const GameModes::Mode* mode = OwnedModeOf(*arrangement)) {
      GameModes::CopySection(mode->RulesSection, *arrangement, config);
    }
  }
  for (const auto& location : levelProgressManager->ProgressObjects) {
    // An entry is pushed even when the location has no wave director, leaving the wave fields at
    // their defaults. Skipping it would shift later entries, and Rewrite1 would apply them to the
    // wrong locations.
    LevelConfig::WavesManager entry;
    if (AtackWavesManager* waves = WavesOf(location)) {
      entry.WaveOffset = waves->WaveOffset;
      entry.StartTimer = waves->StartTimer();
      entry.RepeatLastWave = waves->RepeatLastWave;
      entry.MinSpawnInterval = waves->MinSpawnInterval;
      entry.MaxSpawnInterval = waves->MaxSpawnInterval;
      entry.AlliesSpawnInterval = waves->AlliesSpawnInterval;
      entry.Waves = waves->Waves;
    }
    for (const auto& herd : location.Herds) {
      if (!herd) continue;
      // The values are positional and must follow the field order of LevelConfig::Herd; ZeroReward
      // comes before the two activation values here, unlike in Rewrite1.
      entry.Herds.push_back({herd->gameObject()->name(), herd->Mobs, herd->AwakenWhenRespawning, herd->ZeroReward,
                             herd->DamageActivation, herd->KillActivation});
    }
    config.WavesManagers.push_back(std::move(entry));
  }
  return config;
}

void LevelScenario::LoadScenarioInEditor(const std::string& scenarioName, LevelProgressManager* levelProgressManager) {
  try {
    // The document is read before Rewrite starts, so a failed read leaves the level untouched.
    Rewrite(levelProgressManager,
            EditorConfigsControleer::GetObject<LevelConfig>(engine::Format("scenarios/{0}.json", scenarioName)));
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("Download Level Config Error: {0}", e.what()));
  }
}

namespace {
void SaveInEditor(const std::string& key, LevelProgressManager* levelProgressManager) {
  try {
    EditorConfigsControleer::SaveObject(key, LevelScenario::Convert(levelProgressManager));
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("Level config not saved: {0}", e.what()));
  }
}

// A null arrangement gives a null level, which Rewrite ignores when loading.
LevelProgressManager* LevelOf(Arrangement* arrangement) {
  return arrangement != nullptr ? arrangement->GetComponentInChildren<LevelProgressManager>(true) : nullptr;
}
}  // namespace

void LevelScenario::SaveScenarioInEditor(const std::string& scenarioName, LevelProgressManager* levelProgressManager) {
  SaveInEditor(engine::Format("scenarios/{0}.json", scenarioName), levelProgressManager);
}

void LevelScenario::LoadScenarioInEditor(const std::string& scenarioName, Arrangement* arrangement) {
  LoadScenarioInEditor(scenarioName, LevelOf(arrangement));
}

void LevelScenario::SaveScenarioInEditor(const std::string& scenarioName, Arrangement* arrangement) {
  SaveScenarioInEditor(scenarioName, LevelOf(arrangement));
}

void LevelScenario::OldSaveConfig(const std::string& sceneName, LevelProgressManager* levelProgressManager) {
  SaveInEditor(engine::Format("levels/{0}[0].json", sceneName), levelProgressManager);
}

UnitType* LevelScenario::LoadUnitType(std::string_view name) {
  const auto& types = UnitTypeManager::AllUnitTypes();
  auto it = types.find(name);
  if (it == types.end()) {
    engine::Debug::LogError(engine::Format("Unit not found {0}", name));
    return nullptr;
  }
  // A registered name can still hold an empty reference; it is logged separately, and the caller
  // gets null as for an unknown name, so the result needs a check.
  if (!it->second) engine::Debug::LogError(engine::Format("Unit is null in resource: {0}", name));
  return it->second.get();
}
