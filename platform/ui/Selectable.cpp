/*
 * Tracks press and selection for pressable controls, and turns a left click on a button into
 * onClick. A press asks the current event system to select the object, and OnSelect() and
 * OnDeselect() record the outcome in _selected. Press() and OnPointerDown() both depend on
 * IsInteractable().
 */
#include "platform/ui/Selectable.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"

namespace engine {

bool Selectable::IsInteractable() const {
  return _interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(*gameObject());
}

void Selectable::Select() {
  if (EventSystem* system = EventSystem::current()) system->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left || !IsInteractable()) return;
  _pressed = true;
  if (EventSystem* system = EventSystem::current()) system->SetSelectedGameObject(gameObject(), &eventData);
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
  // No IsInteractable() test here: a control that stopped taking input while held must still be
  // released.
  if (eventData.button != InputButton::Left) return;
  _pressed = false;
}

void Selectable::OnSelect(PointerEventData*) { _selected = true; }

void Selectable::OnDeselect(PointerEventData*) { _selected = false; }

void Selectable::OnDisable() {
  _pressed = false;
  if (EventSystem* system = EventSystem::current(); system != nullptr && _selected) {
    // Runs before _selected is cleared, since the condition reads it. The comparison leaves the
    // selection alone when it has already moved to another object.
    if (system->currentSelectedGameObject() == gameObject()) system->SetSelectedGameObject(nullptr);
  }
  _selected = false;
}

bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  Press();
}

}  // namespace engine
