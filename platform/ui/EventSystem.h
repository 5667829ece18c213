#pragma once
// The UI event system: raycasts pointer positions against the live graphics and sends pointer,
// drag and selection events to the objects hit. It has no input of its own: whoever owns the
// pointers (tests, bots, the input layer) calls PointerDown / Drag / PointerUp, and the events go
// out at once, inside that call.
//
// The raycast takes every enabled graphic with raycastTarget on, under an enabled canvas, whose
// groups block rays, whose rect holds the point and whose raycast filters (RaycastFilter.h) let
// the point through; the topmost comes first: higher canvas sorting order, then later in the
// hierarchy (a child over its parent, a later sibling over an earlier one). A group that is not
// interactable still catches the ray (it shields what is behind it); its controls refuse the
// events.
//
// `current` is the first enabled event system (or the one made current); a disabled one sends
// nothing, and disabling it releases the pointers it held (up and end-drag, no click), so no
// control is left pressed.

#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/ui/EventHandlers.h"

namespace engine {

class EventSystem final : public Component {
 public:
  EventSystem() = default;
  // A copy takes the settings: no pointers, no selection.
  EventSystem(const EventSystem& other) : Component(other), _dragThreshold(other._dragThreshold) {}

  static EventSystem* current();
  static void SetCurrent(EventSystem* system);

  // Screen pixels a pointer must move before a drag begins.
  int pixelDragThreshold() const { return _dragThreshold; }
  void SetPixelDragThreshold(int pixels) { _dragThreshold = pixels < 0 ? 0 : pixels; }

  GameObject* currentSelectedGameObject() const { return _selected.get(); }
  // Deselects the current object and selects this one (null: none).
  void SetSelectedGameObject(GameObject* selected, PointerEventData* eventData = nullptr);

  // Everything under the point, topmost first.
  std::vector<RaycastResult> RaycastAll(const Vector2& screenPosition) const;
  RaycastResult Raycast(const Vector2& screenPosition) const;

  // Synthetic pointers. Each returns the object that took the event (null: none, or this system
  // is disabled). A pointer id already down is released first.
  GameObject* PointerDown(const Vector2& screenPosition, int pointerId = 0, InputButton button = InputButton::Left);
  GameObject* Drag(const Vector2& screenPosition, int pointerId = 0);
  GameObject* PointerUp(int pointerId = 0);
  // Down and up at the same point.
  GameObject* Click(const Vector2& screenPosition, int pointerId = 0);
  // Down, up and click sent to this object (through its parents), without a raycast, at the
  // centre of its rect.
  GameObject* Click(GameObject& target, int pointerId = 0);
  bool IsPointerDown(int pointerId = 0) const;
  // The data of a pointer that is down, or null.
  const PointerEventData* pointer(int pointerId = 0) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<PointerEventData> Find(int pointerId) const;
  GameObject* Press(PointerEventData& data, GameObject* hit);
  GameObject* Release(PointerEventData& data, GameObject* hitAtRelease, bool allowClick);

  int _dragThreshold = 10;
  Ref<GameObject> _selected;
  bool _selecting = false;
  // The pointers that are down; shared so that a handler that presses or releases another
  // pointer (or disables this system) leaves the one being sent intact.
  std::vector<std::shared_ptr<PointerEventData>> _pointers;
};

// Sends events to handlers: `call` runs on every enabled component of the object that implements
// Handler.
namespace ExecuteEvents {

template <class Handler>
bool CanHandle(const GameObject& object) {
  for (Handler* handler : object.GetComponents<Handler>()) {
    auto* component = dynamic_cast<Component*>(handler);
    if (component != nullptr && component->isActiveAndEnabled()) return true;
  }
  return false;
}

// The first object, from this one up through its parents, that takes the event; null when none.
template <class Handler>
GameObject* GetEventHandler(GameObject* object) {
  for (Transform* t = object != nullptr ? object->transform() : nullptr; t != nullptr; t = t->parent()) {
    if (CanHandle<Handler>(*t->gameObject())) return t->gameObject();
  }
  return nullptr;
}

// Every handler on the object that is active and enabled when the event comes takes it, also
// one that an earlier handler switched off (a button that hides itself on its click); one that
// an earlier handler destroyed does not.
template <class Handler, class Call>
bool Execute(GameObject* object, Call&& call) {
  if (object == nullptr) return false;
  std::vector<std::pair<Ref<Component>, Handler*>> takers;
  for (Handler* handler : object->GetComponents<Handler>()) {
    auto* component = dynamic_cast<Component*>(handler);
    if (component != nullptr && component->isActiveAndEnabled())
      takers.emplace_back(Ref<Component>(component), handler);
  }
  for (auto& [component, handler] : takers) {
    if (component) call(*handler);
  }
  return !takers.empty();
}

template <class Handler, class Call>
GameObject* ExecuteHierarchy(GameObject* object, Call&& call) {
  GameObject* target = GetEventHandler<Handler>(object);
  if (target != nullptr) Execute<Handler>(target, call);
  return target;
}

}  // namespace ExecuteEvents

}  // namespace engine
