#pragma once
// Level scenarios: the document that says what attacks in a level and by which rules, and its
// downloads. The match applies a document to a level and makes one back from it (LevelScenario).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/Task.h"
#include "rules/Arrangement.h"

class LevelProgressManager;
class UnitType;

// A rule section a document may lack: null in JSON, an empty pointer here.
namespace nlohmann {
template <class T>
struct adl_serializer<std::shared_ptr<T>> {
  static void to_json(json& j, const std::shared_ptr<T>& value) {
    if (value) {
      j = *value;
    } else {
      j = nullptr;
    }
  }
  static void from_json(const json& j, std::shared_ptr<T>& value) {
    if (j.is_null()) {
      value.reset();
    } else {
      value = std::make_shared<T>(j.get<T>());
    }
  }
};
}  // namespace nlohmann

class LevelsConfig {
 public:
  LevelsConfig() = delete;

  struct LevelConfig {
    // One wave; the wave director keeps its waves in this record (AtackWavesManager::AtackWave).
    struct Wave {
      std::vector<std::string> Zombies;
      std::vector<std::string> InfiniteZombies;
      std::vector<std::string> Allies;
      int MaxZombieCount = 15;
      int StartTimer = 5;
      TARNBY_JSON_FIELDS(Wave, Zombies, InfiniteZombies, Allies, MaxZombieCount, StartTimer)
    };
    struct Herd {
      std::string Name;  // the herd's scene object in the location
      std::vector<std::string> Mobs;
      bool AwakenWhenRespawning = false;
      bool ZeroReward = false;
      bool DamageActivation = false;
      bool KillActivation = false;
      TARNBY_JSON_FIELDS(Herd, Name, Mobs, AwakenWhenRespawning, ZeroReward, DamageActivation, KillActivation)
    };
    struct WavesManager {
      int WaveOffset = 0;
      int StartTimer = 0;
      bool RepeatLastWave = true;
      float MaxSpawnInterval = 1.f;  // seconds
      float MinSpawnInterval = 0.2f;
      float AlliesSpawnInterval = 15.f;
      std::vector<Wave> Waves;
      std::vector<Herd> Herds;
      TARNBY_JSON_FIELDS(WavesManager, WaveOffset, StartTimer, RepeatLastWave, MaxSpawnInterval, MinSpawnInterval,
                         AlliesSpawnInterval, Waves, Herds)
    };

    std::string ConfigVersion = "1.0";  // only "1.0" is applied
    std::shared_ptr<Arrangement::SamplesConfig> Samples;
    std::shared_ptr<Arrangement::SuppliesConfig> Supplies;
    std::shared_ptr<Arrangement::ClearingConfig> Clearing;  // also the rules of "Tutorial"
    std::shared_ptr<Arrangement::BossConfig> Boss;
    std::vector<WavesManager> WavesManagers;  // one per location, in the level's order
    TARNBY_JSON_FIELDS(LevelConfig, ConfigVersion, Samples, Supplies, Clearing, Boss, WavesManagers)

    // The rules of a match of that mode: the mode's section over the rules' defaults, then the
    // mode's fixed values (GameModes). A document without the mode's section gives the defaults
    // (logged).
    Arrangement::GameRulesConfig GetGameRules(std::string_view gameMode) const;
  };

  // Downloads "scenarios/<name>.json" until it arrives; `onDownloadError` is called once, at
  // the first failure. The pauses between tries grow as the retried text load's do: a second
  // after the first failure, a tenth longer after each further one, at most 30 s; a missing
  // document (a 404 comes back at once) is thus asked for ever more rarely. A name unfit for a
  // key gives none at once (logged).
  static constexpr int kScenarioFirstRetryMs = 1000;
  static engine::Task<std::shared_ptr<LevelConfig>> GetScenario(std::string scenarioName,
                                                                std::function<void()> onDownloadError);
  // Levels without an arrangement: "levels/<scene>[<scenario or 0>].json", one attempt; none
  // when it does not arrive or a name is unfit for a key (logged).
  static engine::Task<std::optional<LevelConfig>> GetOldLevelConfig(std::string sceneName, std::string scenario);
};
