#pragma once
// The controller of "LoadingScene", the waiting screen of every load that does not go through the
// lobby (the home base, the first scene). It activates the target scene's content, loads the
// target asynchronously and drives one progress bar. For a non-simple load it moves into the
// target scene and stays until the level's enemies are pooled; the bar then fills from the
// scene's own load (at most half of what is left), the pooled units (nine twentieths) and the
// time waited, capped at 30 s (one twentieth).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/Metrica.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/Task.h"
#include "platform/ui/Image.h"

class LoadingSceneProgress : public engine::Component {
 public:
  engine::Ref<engine::Image> ProgressBar;  // filled image

  // The full content list of the first catalogue mission (chapters and missions in order) of
  // the scene loader's current scene; none without a catalogue or such a mission.
  static std::optional<std::vector<std::string>> GetDLCList();
  // The part of a non-simple load done, 0 to 1: the scene's own load fills at most half, the
  // level's pooled units nine twentieths once the level waits (`waitedSeconds` >= 0) and the
  // time waited, capped at 30 s, the last twentieth. A simple load is the operation's progress.
  static float LoadProgress(float operationProgress, bool simple, float waitedSeconds);
  // Moves a loading screen that lives across loads into the newly active scene: it stays with
  // the loaded level, and goes when another scene became active. True when it stays.
  static bool FollowIntoScene(engine::GameObject& screen, engine::Scene* next);
  engine::Task<void> Welcome();

  void Start() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;

 private:
  static engine::Task<void> Run(engine::Ref<LoadingSceneProgress> self);
  engine::Routine SceneLoad();
  engine::Routine LevelLoaded();
  void OnActiveSceneChanged(engine::Scene* previous, engine::Scene* next);
  void Report(const char* event) const;
  void SetFill(float fill);

  std::shared_ptr<engine::AsyncOperation> _operator;
  float _startLoadingTime = 0.f;
  float _newLevelStartedTime = 0.f;
  bool _WaitingLevelLoaded = false;
  int _sceneChangedListener = 0;
};
