#pragma once
// A level scenario applied to a level: the document's wave directors, waves and herds written
// onto the level's locations, and its rule section onto the level's arrangement; and the level
// made back into a document. The document and its downloads are the configuration's
// (LevelsConfig).

#include <memory>
#include <string>
#include <string_view>

#include "config/LevelsConfig.h"
#include "platform/core/Task.h"

class Arrangement;
class LevelProgressManager;
class UnitType;

class LevelScenario {
 public:
  LevelScenario() = delete;
  using LevelConfig = LevelsConfig::LevelConfig;

  // Applies the document to the level; without one, shows "DownloadLevelConfigError" and
  // completes when it is closed, leaving the level as built.
  static engine::Task<void> LoadScenario(std::shared_ptr<LevelConfig> config,
                                         LevelProgressManager* levelProgressManager);
  // Levels without an arrangement: "levels/<scene>[<current scenario or 0>].json", one attempt,
  // applied; the same error box when nothing came.
  static engine::Task<void> OldLoad(std::string sceneName, LevelProgressManager* levelProgressManager);
  static void Rewrite(LevelProgressManager* levelProgressManager, const LevelConfig& config);
  // The level as a document: its locations and the section of its arrangement's game mode.
  static LevelConfig Convert(LevelProgressManager* levelProgressManager);
  // Editor tools on the local configuration folder: "scenarios/<name>.json", and the older
  // "levels/<scene>[0].json". A file that cannot be read or written is logged. The arrangement
  // forms work on the level progress among the arrangement's children.
  static void LoadScenarioInEditor(const std::string& scenarioName, LevelProgressManager* levelProgressManager);
  static void SaveScenarioInEditor(const std::string& scenarioName, LevelProgressManager* levelProgressManager);
  static void LoadScenarioInEditor(const std::string& scenarioName, Arrangement* arrangement);
  static void SaveScenarioInEditor(const std::string& scenarioName, Arrangement* arrangement);
  static void OldSaveConfig(const std::string& sceneName, LevelProgressManager* levelProgressManager);

  // The registered type of that name; none (logged) when there is none.
  static UnitType* LoadUnitType(std::string_view name);

 private:
  static void Rewrite1(LevelProgressManager* levelProgressManager, const LevelConfig& config);
  static engine::Task<void> ShowLoadError();
};
