#pragma once
// The base of the controls a player presses (buttons, toggles, sliders, input fields): whether it
// takes input, and its selection. A control takes input when it is interactable itself, its
// groups allow interaction and it is active and enabled; a press on it selects it.

#include "platform/core/Component.h"
#include "platform/ui/EventHandlers.h"

namespace engine {

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  Selectable() = default;
  // A copy takes the setting, not the press or the selection.
  Selectable(const Selectable& other) : Component(other), _interactable(other._interactable) {}

  bool interactable() const { return _interactable; }
  void SetInteractable(bool value) { _interactable = value; }
  bool IsInteractable() const;
  bool isPressed() const { return _pressed; }
  bool isSelected() const { return _selected; }
  // Makes it the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnSelect(PointerEventData* eventData) override;
  void OnDeselect(PointerEventData* eventData) override;
  void OnDisable() override;

 private:
  bool _interactable = true;
  bool _pressed = false;
  bool _selected = false;
};

}  // namespace engine
