/*
 * Turns a level document into the rules of a match and downloads such documents by name. Both
 * downloads check their names before building a key from them; one repeats until a document
 * arrives, the other tries once. The rules are built anew at each call and the document stays
 * unchanged.
 */
#include "config/LevelsConfig.h"

#include "config/ConfigKeys.h"
#include "config/HTTPConfigsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Task.h"
#include "rules/GameModes.h"

Arrangement::GameRulesConfig LevelsConfig::LevelConfig::GetGameRules(std::string_view gameMode) const {
  // The rules record read from the JSON of the mode's section: same-named fields take the
  // section's values, the others keep the rules' defaults.
  Arrangement::GameRulesConfig rules;
  const GameModes::Mode* mode = GameModes::Find(gameMode);
  if (mode == nullptr) {
    GameModes::FixUnknownModeRules(rules);
    return rules;
  }
  nlohmann::json section = GameModes::SectionJson(mode->RulesSection, *this);
  if (section.is_null()) {
    engine::Debug::LogWarning(
        engine::Format("The scenario has no section for the game mode {0}; default rules", gameMode));
  } else {
    from_json(section, rules);
  }
  // Must follow the reading of the section: run earlier, the values set here could be overwritten
  // by the document. It runs on bare defaults too.
  mode->FixRules(rules);
  return rules;
}

// Both parameters are taken by value because the coroutine outlives the call: a reference could
// dangle after the first wait.
engine::Task<std::shared_ptr<LevelsConfig::LevelConfig>> LevelsConfig::GetScenario(
    std::string scenarioName, std::function<void()> onDownloadError) {
  if (!ConfigKeys::IsSafeName(scenarioName)) {
    engine::Debug::LogError(engine::Format("Scenario name \"{0}\" cannot name a document", scenarioName));
    co_return nullptr;
  }
  std::string key = engine::Format("scenarios/{0}.json", scenarioName);
  bool errorReported = false;
  int intervalMs = kScenarioFirstRetryMs;
  while (true) {
    engine::Task<std::optional<LevelConfig>> load = HTTPConfigsController::LoadConfig<LevelConfig>(key);
    std::optional<LevelConfig> result = co_await load;
    if (result) co_return std::make_shared<LevelConfig>(std::move(*result));
    if (!errorReported) {
      errorReported = true;
      if (onDownloadError) onDownloadError();
    }
    // Waits first and lengthens afterwards, so the pauses run 1000 ms, 1100 ms, 1210 ms and so on.
    engine::Task<void> waited = engine::Delay(intervalMs);
    co_await waited;
    intervalMs = HTTPConfigsController::NextRetryInterval(intervalMs);
  }
}

engine::Task<std::optional<LevelsConfig::LevelConfig>> LevelsConfig::GetOldLevelConfig(std::string sceneName,
                                                                                       std::string scenario) {
  if (!ConfigKeys::IsSafeName(sceneName) || !ConfigKeys::IsSafeName(scenario)) {
    engine::Debug::LogError(
        engine::Format("Level \"{0}\" with scenario \"{1}\" cannot name a document", sceneName, scenario));
    co_return std::nullopt;
  }
  // Scene "Farm" with scenario "0" asks for "levels/Farm[0].json".
  engine::Task<std::optional<LevelConfig>> load =
      HTTPConfigsController::LoadConfig<LevelConfig>(engine::Format("levels/{0}[{1}].json", sceneName, scenario));
  co_return co_await load;
}
