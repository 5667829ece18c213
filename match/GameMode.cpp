/*
 * Shows the window and turns a button press into a stored answer. Open reports the event, waits
 * for the window manager and checks the type of the dialog it receives. Windows come from a
 * template, so RemapReferences redirects the button fields for a copy, and Start attaches the
 * listeners that lead to Choose.
 */
#include "match/GameMode.h"

#include <string>
#include <utility>

#include "analytics/Metrica.h"
#include "foundations/PremiumStatus.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/Text.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

namespace {

engine::Button* LabelledButton(engine::GameObject& parent, const char* name, const char* label) {
  engine::GameObject* object = engine::GameObject::Create(name, parent.transform());
  auto* button = object->AddComponent<engine::Button>();
  engine::GameObject::Create("Label", object->transform())->AddComponent<engine::Text>()->text = label;
  return button;
}

}  // namespace

engine::Task<engine::Ref<GameMode>> GameMode::Open() {
  PlayerDataController* player = PlayerDataController::Instanse();
  // Without a player controller the event still goes out, with NoStatus and an empty id.
  Metrica::ReportEvent(
      "GUI.OpenWindow.GameMode",
      {{"satus", std::string(PremiumStatusName(player != nullptr ? player->Status() : PremiumStatus::NoStatus))},
       {"playerID", player != nullptr ? player->ID() : std::string()}});
  engine::Task<engine::Ref<AbstractDialog>> shown = AbstractUIManager::GameModeWindow();
  engine::Ref<AbstractDialog> window = co_await shown;
  // The cast gives null both for no window and for another kind of window; testing the window as
  // well tells the two apart.
  auto* mode = dynamic_cast<GameMode*>(window.get());
  if (window && mode == nullptr) {
    engine::Debug::LogWarning("The game mode window's template holds another window", window.get());
    // The caller receives null and so has no handle to close this window with.
    engine::Destroy(window->gameObject());
  }
  co_return engine::Ref<GameMode>(mode);
}

engine::GameObject* GameMode::RegisterTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("GameMode");
  auto* window = root->AddComponent<GameMode>();
  window->_singleplayerBotsButton = LabelledButton(*root, "SingleplayerBots", "WITH BOTS");
  window->_singleplayerButton = LabelledButton(*root, "Singleplayer", "SINGLE PLAYER");
  window->_multiplayerButton = LabelledButton(*root, "Multiplayer", "MULTIPLAYER");
  engine::Resources::RegisterObject(kPrefabPath, root);
  return root;
}

void GameMode::Start() {
  // The listeners hold a reference that can be tested, so a click arriving after the window is
  // gone does nothing.
  engine::Ref<GameMode> self(this);
  const std::pair<engine::Button*, GameModeValue> choices[] = {
      {_singleplayerBotsButton.get(), GameModeValue::SingleplayerWithBots},
      {_singleplayerButton.get(), GameModeValue::Singleplayer},
      {_multiplayerButton.get(), GameModeValue::Multiplayer},
  };
  for (const auto& [button, value] : choices) {
    if (button == nullptr) continue;
    button->onClick.AddListener([self, value] {
      if (self) self->Choose(value);
    });
  }
}

void GameMode::Choose(GameModeValue value) {
  // Stored before Back, because the back action may read Result() and the window goes away with
  // it.
  _result = value;
  Back();
}

// Without this a copy's fields would still name the template's buttons, and Start would listen to
// those.
void GameMode::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_singleplayerBotsButton);
  map.Remap(_singleplayerButton);
  map.Remap(_multiplayerButton);
}
