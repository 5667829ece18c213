#pragma once
// The client's scenes as the program builds them: the first scene, the loading scene and the
// home base, each with its controller and widgets, and the templates of the windows they open.
// Windows and message boxes open under the window manager; ClientWindows reads them there as a
// player would see them and presses their buttons (bots and tests).
//
//   GameProgram registers:  engine::SceneManager::RegisterScene("LVL_BASE", ClientScenes::BuildBaseScene);
//   a bot at the base:      ClientWindows::Press(*menu->gameObject(), "Map");

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/MissionsWindow.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/ui/Button.h"
#include "seams/AbstractDialog.h"

class ClientScenes {
 public:
  ClientScenes() = delete;

  static constexpr const char* kMapWindowPath = "UI/Map";
  static constexpr const char* kMissionsWindowPath = "UI/Missions";

  // The window templates the client's scenes open: the map, the missions list (one item with
  // one game-mode button as the templates of the rows), the loading overlay and the result
  // window. Registering again replaces them.
  static void RegisterWindowTemplates();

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
  static engine::Task<engine::Ref<MapWindow>> OpenMap();

  void Start() override;
};

// What the window manager shows, read as a player would read it.
class ClientWindows {
 public:
  ClientWindows() = delete;

  // The windows and boxes open under the window manager, oldest first; none without a manager.
  static std::vector<engine::GameObject*> Open();
  // The first open window of that type, or null.
  template <class T>
  static T* Find() {
    for (engine::GameObject* window : Open()) {
      if (auto* found = window->GetComponentInChildren<T>()) return found;
    }
    return nullptr;
  }
  // The active button under `root` (itself included) whose object is named `name` or whose
  // label reads `name`; null when none is.
  static engine::Button* FindButton(const engine::GameObject& root, std::string_view name);
  // A message box's close button, as Press and Describe name it.
  static constexpr const char* kCloseButton = "Close";

  // Presses that button (on a message box: its action by its text, or kCloseButton); false
  // (logged) when there is none or it takes no input.
  static bool Press(const engine::GameObject& root, std::string_view name);
  // A touch on the button, as a player's finger gives it: a pointer press and release through
  // the current event system at a point of the button's rect where it is on top. False when
  // it takes no input, there is no such point (another window or a blocking group covers it,
  // or it is off the screen) or the event system is off.
  static bool Click(engine::Button& button);
  static std::optional<engine::Vector2> TouchPoint(const engine::Button& button);
  // The pointer the bot's finger is.
  static constexpr int kTouchPointer = 0;
  // Answers a message box as a player does: its action button (a retry, an OK), else its close
  // button; a box with neither is left to be waited out. The text of the button pressed, or
  // empty when none was.
  static std::string Answer(const engine::GameObject& box);
  // One line of what a player sees of `root`: its name, a message box's header, message and
  // buttons, then its active texts and buttons.
  static std::string Describe(const engine::GameObject& root);
};
