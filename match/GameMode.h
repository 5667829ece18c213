#pragma once
// The small window that asks how to play: with bots, alone or with other players. The window
// manager opens it from its template at kPrefabPath and sets its back action; each button
// stores its answer and closes the window. The window is gone once a button was pressed, so an
// opener that wants the answer wraps the window's OnBackClick and reads Result() before it calls
// the manager's action.
//
//   engine::Ref<GameMode> window = co_await GameMode::Open();

#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "seams/AbstractDialog.h"

class GameMode : public AbstractDialog {
 public:
  enum class GameModeValue { Cancel = 0, SingleplayerWithBots = 1, Singleplayer = 2, Multiplayer = 3 };

  static constexpr const char* kPrefabPath = "UI/GameMode";

  engine::Ref<engine::Button> _singleplayerBotsButton;
  engine::Ref<engine::Button> _singleplayerButton;
  engine::Ref<engine::Button> _multiplayerButton;

  // Cancel until a button is pressed.
  GameModeValue Result() const { return _result; }

  // Opens the window through the window manager (reported to analytics); null (logged) when the
  // manager has none or its template holds another window.
  static engine::Task<engine::Ref<GameMode>> Open();
  // Makes the window's template (its three labelled buttons) and registers it at kPrefabPath.
  static engine::GameObject* RegisterTemplate();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void Choose(GameModeValue value);

  GameModeValue _result = GameModeValue::Cancel;
};
