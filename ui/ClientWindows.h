#pragma once
// The client's windows as the home base opens them: the map and the missions list, registered
// with the loading overlay and the result window as the window manager's templates. Windows and
// message boxes open under the window manager; ClientWindows reads them there as a player would
// see them and presses their buttons (bots and tests).
//
//   GameProgram registers:  ClientWindows::RegisterTemplates();
//   a bot at the base:      ClientWindows::Press(*menu->gameObject(), "Map");

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/Button.h"

// What the window manager shows, read as a player would read it.
class ClientWindows {
 public:
  ClientWindows() = delete;

  static constexpr const char* kMapWindowPath = "UI/Map";
  static constexpr const char* kMissionsWindowPath = "UI/Missions";

  // The window templates the client's scenes open: the map, the missions list (one item with
  // one game-mode button as the templates of the rows), the loading overlay and the result
  // window. Registering again replaces them.
  static void RegisterTemplates();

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
