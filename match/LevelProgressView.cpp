/*
 * Subscribes to the local HUD level state and switches the listed objects whenever that state is
 * reported.
 */
#include "match/LevelProgressView.h"

#include <algorithm>

#include "foundations/MatchSelection.h"

void LevelProgressView::Start() {
  const std::string& scene = MatchSelection::CurrentScene;
  if (std::find(scenesDontShow.begin(), scenesDontShow.end(), scene) != scenesDontShow.end()) return;
  PlayerIndicatorsController::Instance()->LocalLevelState.LevelProgress.AddListenerAndRun(
      this, [this](PlayerIndicatorsController::LevelProgress progress) { Show(progress); });
}

void LevelProgressView::Show(PlayerIndicatorsController::LevelProgress progress) {
  for (const VisibleFromState& entry : StateView) {
    // Entries run in list order, so an object listed under two states ends up as its later entry
    // says.
    if (entry.VisibleObject) entry.VisibleObject->SetActive(entry.State == progress);
  }
}
