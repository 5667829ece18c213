#pragma once
// Client-side view of the level state: each entry's object is shown exactly while the level is
// in the entry's state. Scenes listed in scenesDontShow leave their objects as they are.

#include <string>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"

class LevelProgressView : public engine::Component {
 public:
  struct VisibleFromState {
    PlayerIndicatorsController::LevelProgress State = PlayerIndicatorsController::LevelProgress::Preparing;
    engine::Ref<engine::GameObject> VisibleObject;
  };

  std::vector<VisibleFromState> StateView;
  std::vector<std::string> scenesDontShow{"arena_tutorial"};

 protected:
  void Start() override;

 private:
  void Show(PlayerIndicatorsController::LevelProgress progress);
};
