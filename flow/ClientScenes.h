#pragma once
// The client's scenes as the program builds them: the first scene, the loading scene and the
// home base, each with its controller and widgets. The windows they open come from the window
// manager, through its seam.
//
//   GameProgram registers:  engine::SceneManager::RegisterScene("LVL_BASE", ClientScenes::BuildBaseScene);

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "seams/AbstractDialog.h"

class ClientScenes {
 public:
  ClientScenes() = delete;

  // The first scene: the start-up gates' controller with its bar and status, the build label,
  // the configuration holder with the maps catalogue, the progression rules, and the UI event
  // system that the windows' controls take pointers from.
  static void BuildStartScene(engine::Scene& scene);
  // The waiting screen of the loads that do not go through the lobby.
  static void BuildLoadingScene(engine::Scene& scene);
  // The home base: its controller and its menu with the map button.
  static void BuildBaseScene(engine::Scene& scene);
};

// The home base's menu: its map button opens the map window.
class BaseMenu : public engine::Component {
 public:
  engine::Ref<engine::Button> mapButton;

  // The map window under the window manager (reported to analytics); null when the manager has
  // no such template.
  static engine::Task<engine::Ref<AbstractDialog>> OpenMap();

  void Start() override;
};
