/*
 * Turns pointer calls into handler calls on scene objects. PointerDown, Drag and PointerUp share
 * one PointerEventData record per pointer id, kept in _pointers from press to release. Raycast
 * finds the topmost graphic at the position, Press stores in the record which object took the
 * press and which would take a drag, and Drag and Release then send to those stored objects.
 * Handlers run synchronously and may call back into the system, so the records are updated in a
 * deliberate order around each send.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/Debug.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RaycastFilter.h"
#include "platform/ui/RectTransform.h"

namespace engine {

namespace {

// The enabled systems, with the current one at the front. The list is built on first use, so it
// does not depend on static initialisation order.
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> systems;
  return systems;
}

// Sibling indices from the root down: a later path in this order is drawn later, so on top.
std::vector<int> HierarchyPath(const Transform* t) {
  std::vector<int> path;
  for (; t != nullptr; t = t->parent()) path.push_back(t->GetSiblingIndex());
  std::reverse(path.begin(), path.end());
  return path;
}

bool PassesFilters(const GameObject& object, const Vector2& screenPosition) {
  for (ICanvasRaycastFilter* filter : object.GetComponents<ICanvasRaycastFilter>()) {
    // The filter interface is separate from Component, so a cross-cast is needed to read the
    // enabled state. Disabled filters are skipped, and one enabled filter that rejects the point
    // is enough to fail.
    auto* component = dynamic_cast<Component*>(filter);
    if (component == nullptr || !component->isActiveAndEnabled()) continue;
    if (!filter->IsRaycastLocationValid(screenPosition)) return false;
  }
  return true;
}

}  // namespace

EventSystem* EventSystem::current() { return Systems().empty() ? nullptr : Systems().front(); }

void EventSystem::SetCurrent(EventSystem* system) {
  auto& systems = Systems();
  auto it = std::find(systems.begin(), systems.end(), system);
  if (it == systems.end()) {
    Debug::LogError("EventSystem: only an enabled event system can be made current", system);
    return;
  }
  // Moves the chosen system to the front and keeps the others in order: [A, B, C] with C chosen
  // becomes [C, A, B].
  std::rotate(systems.begin(), it, it + 1);
}

void EventSystem::OnEnable() {
  if (std::find(Systems().begin(), Systems().end(), this) == Systems().end()) Systems().push_back(this);
}

void EventSystem::OnDisable() {
  // Pointers still down would leave their controls pressed for good.
  auto held = std::move(_pointers);
  _pointers.clear();
  for (auto& data : held) Release(*data, nullptr, false);
  std::erase(Systems(), this);
}

void EventSystem::SetSelectedGameObject(GameObject* selected, PointerEventData* eventData) {
  if (_selecting) {
    Debug::LogError("EventSystem: selection changed while a selection change is being sent; ignored", this);
    return;
  }
  GameObject* previous = _selected.get();
  if (previous == selected) return;
  // The flag makes nested selection changes fail while handlers run. _selected changes between the
  // two events: OnDeselect handlers still see the old object as selected, and OnSelect handlers
  // see the new one.
  _selecting = true;
  ExecuteEvents::Execute<IDeselectHandler>(previous, [&](IDeselectHandler& h) { h.OnDeselect(eventData); });
  _selected = Ref<GameObject>(selected);
  ExecuteEvents::Execute<ISelectHandler>(selected, [&](ISelectHandler& h) { h.OnSelect(eventData); });
  _selecting = false;
}

std::vector<RaycastResult> EventSystem::RaycastAll(const Vector2& screenPosition) const {
  struct Hit {
    RaycastResult result;
    std::vector<int> path;
  };
  std::vector<Hit> hits;
  for (Graphic* graphic : Graphic::Live()) {
    if (!graphic->raycastTarget() || !graphic->isActiveAndEnabled()) continue;
    Canvas* canvas = graphic->canvas();
    if (canvas == nullptr || !canvas->isActiveAndEnabled()) continue;
    RectTransform* rect = graphic->rectTransform();
    if (rect == nullptr || !CanvasGroup::AllowsRaycasts(*graphic->gameObject())) continue;
    if (!RectTransformUtility::RectangleContainsScreenPoint(*rect, screenPosition)) continue;
    if (!PassesFilters(*graphic->gameObject(), screenPosition)) continue;
    hits.push_back({RaycastResult{Ref<GameObject>(graphic->gameObject()), graphic, screenPosition,
                                  canvas->effectiveSortingOrder()},
                    HierarchyPath(graphic->transform())});
  }
  // Sorts the topmost first. The paths are compared with a and b swapped, so the greater path
  // wins: a child at [0, 1, 2] precedes its parent at [0, 1], and sibling [0, 2] precedes both.
  // Graphics with equal order and path keep their order in the live list.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.result.sortingOrder != b.result.sortingOrder) return a.result.sortingOrder > b.result.sortingOrder;
    return std::lexicographical_compare(b.path.begin(), b.path.end(), a.path.begin(), a.path.end());
  });
  std::vector<RaycastResult> results;
  results.reserve(hits.size());
  for (Hit& hit : hits) results.push_back(std::move(hit.result));
  return results;
}

RaycastResult EventSystem::Raycast(const Vector2& screenPosition) const {
  std::vector<RaycastResult> all = RaycastAll(screenPosition);
  // A miss still carries the position, but its object is null, so isValid() is false.
  return all.empty() ? RaycastResult{.screenPosition = screenPosition} : all.front();
}

std::shared_ptr<PointerEventData> EventSystem::Find(int pointerId) const {
  for (const auto& data : _pointers) {
    if (data->pointerId == pointerId) return data;
  }
  return nullptr;
}

bool EventSystem::IsPointerDown(int pointerId) const { return Find(pointerId) != nullptr; }

// The returned pointer does not keep the record alive; use it only while the pointer stays down.
const PointerEventData* EventSystem::pointer(int pointerId) const { return Find(pointerId).get(); }

namespace {

// A pointer somewhere off every screen would reach its handlers as NaN deltas.
bool OnScreen(const Vector2& position, const char* call, const Object* context) {
  if (std::isfinite(position.x) && std::isfinite(position.y)) return true;
  Debug::LogError(Format("EventSystem: {0} at a position that is not a number is ignored", call), context);
  return false;
}

}  // namespace

GameObject* EventSystem::PointerDown(const Vector2& screenPosition, int pointerId, InputButton button) {
  if (!isActiveAndEnabled() || !OnScreen(screenPosition, "PointerDown", this)) return nullptr;
  if (IsPointerDown(pointerId)) PointerUp(pointerId);
  auto data = std::make_shared<PointerEventData>();
  data->pointerId = pointerId;
  data->button = button;
  data->position = screenPosition;
  data->pointerCurrentRaycast = Raycast(screenPosition);
  // The record is listed before Press runs, so a down handler already sees this pointer as down
  // and can release it. The local shared pointer keeps the record alive if that happens.
  _pointers.push_back(data);
  return Press(*data, data->pointerCurrentRaycast.gameObject.get());
}

GameObject* EventSystem::Drag(const Vector2& screenPosition, int pointerId) {
  if (!isActiveAndEnabled() || !OnScreen(screenPosition, "Drag", this)) return nullptr;
  std::shared_ptr<PointerEventData> data = Find(pointerId);
  if (data == nullptr) return nullptr;
  data->Reset();
  // The delta is taken before the position is overwritten. It is updated even below the drag
  // threshold, so the first OnDrag gets only the latest step, not the whole way from the press.
  data->delta = screenPosition - data->position;
  data->position = screenPosition;
  data->pointerCurrentRaycast = Raycast(screenPosition);
  GameObject* dragged = data->pointerDrag.get();
  if (dragged == nullptr) return nullptr;
  if (!data->dragging) {
    Vector2 moved = data->position - data->pressPosition;
    auto threshold = static_cast<float>(_dragThreshold);
    // Squared lengths avoid a square root. With a threshold of 10, a move of (6, 8) gives 100 and
    // starts the drag, while (6, 7) gives 85 and does not.
    if (glm::dot(moved, moved) < threshold * threshold) return nullptr;
    ExecuteEvents::Execute<IBeginDragHandler>(dragged, [&](IBeginDragHandler& h) { h.OnBeginDrag(*data); });
    data->dragging = true;
    // The drag takes the pointer from a different pressed object: it is released, unclicked.
    GameObject* pressed = data->pointerPress.get();
    if (pressed != nullptr && pressed != dragged) {
      ExecuteEvents::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(*data); });
      data->eligibleForClick = false;
      data->pointerPress.reset();
      data->rawPointerPress.reset();
    }
  }
  // Read again because the handlers above may have destroyed the object or released this pointer,
  // which clears pointerDrag.
  dragged = data->pointerDrag.get();
  if (dragged == nullptr) return nullptr;
  ExecuteEvents::Execute<IDragHandler>(dragged, [&](IDragHandler& h) { h.OnDrag(*data); });
  return dragged;
}

GameObject* EventSystem::PointerUp(int pointerId) {
  if (!isActiveAndEnabled()) return nullptr;
  std::shared_ptr<PointerEventData> data = Find(pointerId);
  if (data == nullptr) return nullptr;
  // Removed before the events go out, so a handler that calls PointerUp for the same id gets null
  // instead of a second release. The local shared pointer keeps the record for the rest of the
  // call.
  std::erase(_pointers, data);
  data->delta = Vector2(0.f);
  data->pointerCurrentRaycast = Raycast(data->position);
  return Release(*data, data->pointerCurrentRaycast.gameObject.get(), true);
}

GameObject* EventSystem::Click(const Vector2& screenPosition, int pointerId) {
  if (!OnScreen(screenPosition, "Click", this)) return nullptr;
  // PointerDown also returns null when nothing took the press, although the pointer is then
  // tracked. The second test lets such a pointer go on to PointerUp; otherwise a click on empty
  // space would leave it down.
  if (PointerDown(screenPosition, pointerId) == nullptr && !IsPointerDown(pointerId)) return nullptr;
  return PointerUp(pointerId);
}

GameObject* EventSystem::Click(GameObject& target, int pointerId) {
  if (!isActiveAndEnabled()) return nullptr;
  // This record is local and never enters _pointers, so IsPointerDown does not report it and a
  // tracked pointer with the same id is left alone.
  PointerEventData data;
  data.pointerId = pointerId;
  if (auto* rect = target.GetComponent<RectTransform>()) {
    auto corners = rect->GetWorldCorners();
    Vector3 centre = (corners[0] + corners[2]) * 0.5f;
    data.position = {centre.x, centre.y};
  }
  data.pointerCurrentRaycast = RaycastResult{Ref<GameObject>(&target), nullptr, data.position, 0};
  Press(data, &target);
  return Release(data, &target, true);
}

GameObject* EventSystem::Press(PointerEventData& data, GameObject* hit) {
  data.Reset();
  data.delta = Vector2(0.f);
  data.pressPosition = data.position;
  data.eligibleForClick = true;
  data.clickCount = 1;
  data.pointerPressRaycast = data.pointerCurrentRaycast;
  // Pressing elsewhere than on the selected object ends its selection.
  if (ExecuteEvents::GetEventHandler<ISelectHandler>(hit) != _selected.get()) SetSelectedGameObject(nullptr, &data);
  GameObject* pressed =
      ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
  // An object that handles clicks but not presses is still stored as pressed, because Release
  // sends a click only to the stored object.
  if (pressed == nullptr) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
  data.pointerPress = Ref<GameObject>(pressed);
  data.rawPointerPress = Ref<GameObject>(hit);
  data.pointerDrag = Ref<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(hit));
  return pressed != nullptr ? pressed : data.pointerDrag.get();
}

GameObject* EventSystem::Release(PointerEventData& data, GameObject* hitAtRelease, bool allowClick) {
  data.Reset();
  GameObject* pressed = data.pointerPress.get();
  ExecuteEvents::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  GameObject* taken = pressed;
  // Looked up after the up event, so an up handler that disables the click handler prevents the
  // click. The click needs the nearest click handler under the release to be the object that took
  // the press; sliding off it before release gives no click.
  GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hitAtRelease);
  if (allowClick && pressed != nullptr && pressed == clickHandler && data.eligibleForClick) {
    ExecuteEvents::Execute<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  }
  GameObject* dragged = data.pointerDrag.get();
  if (dragged != nullptr && data.dragging) {
    ExecuteEvents::Execute<IEndDragHandler>(dragged, [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    if (taken == nullptr) taken = dragged;
  }
  // Clearing the record also tells a Drag call still running on it, when a handler released the
  // pointer, that no drag target is left.
  data.dragging = false;
  data.eligibleForClick = false;
  data.pointerPress.reset();
  data.rawPointerPress.reset();
  data.pointerDrag.reset();
  return taken;
}

}  // namespace engine
