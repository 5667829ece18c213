#include "tools/botclient/BotTutorial.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "seams/PlayerDataController.h"
#include "tutorial/TutorialAuthoring.h"
#include "tutorial/TutorialManager.h"
#include "ui/ClientWindows.h"
#include "ui/SaveForManager.h"
#include "ui/WeaponShop.h"

namespace botclient {

namespace {

// A touch starts what it touched (a walk, a window's opening): look again a moment later.
constexpr double kAfterTouchSeconds = 0.6;

}  // namespace

bool BotTutorial::Done() {
  tutorial::TutorialManager* runner = tutorial::TutorialManager::Instance();
  if (runner == nullptr) return true;
  PlayerDataController* store = PlayerDataController::Instanse();
  if (store != nullptr && store->TutorialMainState.Value().Contains("TutorialCompleted")) return true;
  // A main branch with no step to take now: the player holds none of its keys to go on from.
  return store != nullptr && store->AuthenticatedTask().IsCompleted() && runner->IsMainTutorialComplete();
}

void BotTutorial::Follow(double now, const std::string& name) {
  tutorial::TutorialManager* runner = tutorial::TutorialManager::Instance();
  if (runner == nullptr || !runner->tutorialWindowController) return;
  // The goal a match leaves over the base is put away first: the tutorial waits behind it.
  if (auto* goal = ClientWindows::Find<SaveForManager>(); goal != nullptr && goal->loaded() && goal->closeButton) {
    if (now - _touchedAt >= kAfterTouchSeconds && ClientWindows::Click(*goal->closeButton)) {
      _touchedAt = now;
      _say("closed the save-for goal");
    }
    return;
  }
  const tutorial::authoring::WindowReading reading = tutorial::authoring::Read(*runner->tutorialWindowController);
  if (!reading.shown) return;
  if (!reading.text.empty() && reading.text != _lastText) {
    _lastText = reading.text;
    _say("tutorial says \"" + reading.text + "\"");
  }
  if (!reading.highlight || now - _touchedAt < kAfterTouchSeconds) return;
  engine::EventSystem* events = engine::EventSystem::current();
  if (events == nullptr || !events->isActiveAndEnabled()) return;
  _touchedAt = now;
  // What the shop shows before the touch: a purchase takes its price at once.
  if (auto* shop = ClientWindows::Find<WeaponShop>(); shop != nullptr && shop->_money) {
    _say("weapon shop shows " + shop->_money->text + " coins");
  }
  engine::GameObject* touched = events->PointerDown(*reading.highlight, ClientWindows::kTouchPointer);
  events->PointerUp(ClientWindows::kTouchPointer);
  _say("tutorial: touched " + (touched != nullptr ? touched->name() : std::string("nothing")));
  for (engine::InputField* field : engine::FindObjectsOfType<engine::InputField>()) {
    if (!field->isFocused()) continue;
    while (!field->text().empty()) field->Backspace();  // the name the game made up goes
    field->Type(name);
    field->DeactivateInputField();
    _say("tutorial: typed the name " + name);
  }
}

}  // namespace botclient
