/*
 * Lays elements out in a row on a content panel and scrolls the panel until the focused one is in
 * place. UpdateScrollingData derives positions and per-element arrays from scrollingElements, and
 * Update then uses the same index for all of them. Each frame measures distances, chooses the
 * focus, eases scales and fades, reports a changed focus and, unless a drag is on, eases the
 * panel. Dragging gives the focus to the nearest element; GoToElement fixes it on a chosen one.
 */
#include "ui/Carousel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"

namespace {

// Keeps a long frame from overshooting: a speed of 10 over 0.2 seconds gives 2, which becomes 1
// and lands on the goal.
float LerpFactor(float factor) { return std::clamp(factor, 0.f, 1.f); }

}  // namespace

void ScrollRectSnap::AddElementToScroll(engine::RectTransform* element) {
  scrollingElements.emplace_back(element);
  UpdateScrollingData();
}

void ScrollRectSnap::AddElementListToScroll(const std::vector<engine::Ref<engine::RectTransform>>* elements,
                                            bool overWrite) {
  // An empty list changes nothing, even with `overWrite` set.
  if (elements == nullptr || elements->empty()) return;
  if (overWrite) scrollingElements.clear();
  scrollingElements.insert(scrollingElements.end(), elements->begin(), elements->end());
  UpdateScrollingData();
}

// Removes the first match only. The layout is rebuilt afterwards, which closes the gap but also
// scrolls back to the start element.
void ScrollRectSnap::RemoveElementFromScroll(engine::RectTransform* element, bool destroyGameobject) {
  auto it = std::find_if(scrollingElements.begin(), scrollingElements.end(),
                         [element](const engine::Ref<engine::RectTransform>& e) { return e.get() == element; });
  if (it == scrollingElements.end()) return;
  scrollingElements.erase(it);
  if (destroyGameobject && element != nullptr) engine::Destroy(element->gameObject());
  UpdateScrollingData();
}

void ScrollRectSnap::ClearScroll(bool destroyGameobjects) {
  if (destroyGameobjects) {
    for (auto& element : scrollingElements) {
      if (element) engine::Destroy(element->gameObject());
    }
  }
  scrollingElements.clear();
  UpdateScrollingData();
}

// An id out of range gives the first or last element, so null means an empty list or an empty
// entry.
engine::RectTransform* ScrollRectSnap::GetElement(int id) const {
  if (scrollingElements.empty()) return nullptr;
  return scrollingElements[std::clamp<int>(id, 0, static_cast<int>(scrollingElements.size()) - 1)].get();
}

void ScrollRectSnap::GoToElement(int buttonId) {
  if (!scrollingElements.empty()) {
    _closestToCenterElementId = std::clamp<int>(buttonId, 0, static_cast<int>(scrollingElements.size()) - 1);
  }
  // Stops Update from choosing the nearest element, which would replace the requested focus on the
  // next frame.
  _foundNearestElement = false;
}

void ScrollRectSnap::GoToElement(engine::RectTransform* targetElement) {
  for (std::size_t i = 0; i < scrollingElements.size(); ++i) {
    // An element not in the list leaves the focus as it was; if it is listed twice, the last entry
    // counts.
    if (scrollingElements[i].get() == targetElement) _closestToCenterElementId = static_cast<int>(i);
  }
  _foundNearestElement = false;
}

// The nearest-element search stays on after the drag ends, so the panel settles on whatever was
// closest at release.
void ScrollRectSnap::OnBeginDrag(const engine::PointerEventData&) {
  _dragging = true;
  _foundNearestElement = true;
}

void ScrollRectSnap::OnEndDrag(const engine::PointerEventData&) { _dragging = false; }

void ScrollRectSnap::StopDrag() {
  _dragging = false;
  engine::Debug::Log("stop SCROLL dragging");
}

void ScrollRectSnap::UpdateScrollingData() {
  _fadingEffects.clear();
  for (std::size_t i = 0; i < scrollingElements.size(); ++i) {
    engine::RectTransform* element = scrollingElements[i].get();
    if (element == nullptr) continue;
    // With a spacing of 300, element 2 stands at x = 600; if it is the start element, the panel is
    // moved to -600 below.
    element->SetAnchoredPosition({static_cast<float>(i) * static_cast<float>(distanceBetweenElements), 0.f});
    if (auto* fade = element->GetComponent<FadeEffect>()) _fadingEffects.emplace_back(fade);
  }
  _distances.assign(scrollingElements.size(), 0.f);
  _distanceRepositions.assign(scrollingElements.size(), 0.f);
  if (engine::RectTransform* start = GetElement(startElementId); start != nullptr && contentPanel) {
    contentPanel->SetAnchoredPosition({-start->anchoredPosition().x, 0.f});
  }
}

// Moves an element by the length of the whole row once it is more than a screen width from the
// centre. Five elements 300 apart give 1500: one too far left goes 1500 to the right, and the
// reverse.
void ScrollRectSnap::MakeEndless(int elementId) {
  engine::RectTransform* element = scrollingElements[elementId].get();
  if (element == nullptr) return;
  const float screenWidth = engine::Canvas::screenSize().x;
  const float wrap = static_cast<float>(scrollingElements.size()) * static_cast<float>(distanceBetweenElements);
  const float offset = _distanceRepositions[elementId];
  engine::Vector2 position = element->anchoredPosition();
  if (offset > screenWidth) {
    element->SetAnchoredPosition({position.x + wrap, position.y});
  } else if (offset < -screenWidth) {
    element->SetAnchoredPosition({position.x - wrap, position.y});
  }
}

void ScrollRectSnap::SendEvents(int itemId) {
  onItemIdFocused.Invoke(itemId);
  engine::RectTransform* element = GetElement(itemId);
  onItemObjectFocused.Invoke(element != nullptr ? element->gameObject() : nullptr);
}

void ScrollRectSnap::LerpToElement(float xPosition) {
  if (!contentPanel) return;
  const engine::Vector2 position = contentPanel->anchoredPosition();
  // Covers a share of the remaining gap each frame: a speed of 10 over 0.02 seconds closes a fifth
  // of it, so 100 units become 80.
  const float t = LerpFactor(lerpSpeed * engine::Time::deltaTime());
  contentPanel->SetAnchoredPosition({position.x + (xPosition - position.x) * t, position.y});
}

void ScrollRectSnap::Update() {
  if (scrollingElements.empty()) return;
  const int count = static_cast<int>(scrollingElements.size());
  // Only the number of elements is compared, so replacing one element with another does not
  // trigger a new layout here.
  if (count != _previousElementsCount) {
    UpdateScrollingData();
    _previousElementsCount = count;
  }
  const float centerX = center ? center->transform()->position().x : 0.f;
  for (int i = 0; i < count; ++i) {
    engine::RectTransform* element = scrollingElements[i].get();
    if (element == nullptr) continue;
    const float offset = centerX - element->transform()->position().x;
    // Stored before MakeEndless is called, since that reads the signed offset from this array.
    _distanceRepositions[i] = offset;
    _distances[i] = std::fabs(offset);
    if (endlessScrolling) MakeEndless(i);
  }
  if (_foundNearestElement) {
    float nearest = _distances[0];
    _closestToCenterElementId = 0;
    for (int i = 1; i < count; ++i) {
      if (_distances[i] <= nearest) {  // the last of equals takes the focus
        nearest = _distances[i];
        _closestToCenterElementId = i;
      }
    }
  }
  const float t = LerpFactor(engine::Time::deltaTime() * 10.f);
  for (int i = 0; i < count; ++i) {
    engine::RectTransform* element = scrollingElements[i].get();
    if (element == nullptr) continue;
    const bool focused = i == _closestToCenterElementId;
    const float target = focused ? selectedScale : unselectedScale;
    const engine::Vector3 scale = element->transform()->localScale();
    element->transform()->SetLocalScale(scale + (engine::Vector3(target) - scale) * t);
    if (auto* fade = element->GetComponent<FadeEffect>()) {
      const float value = fade->GetValue();
      fade->SetValue(value + ((focused ? 1.f : 0.f) - value) * t);
    }
  }
  // Listeners hear of a change of focus once, not on every frame that the element stays focused.
  if (_closestToCenterElementId != _previousClosestToCenterElementId) {
    SendEvents(_closestToCenterElementId);
    _previousClosestToCenterElementId = _closestToCenterElementId;
  }
  // While the user drags, easing the panel would pull against the drag.
  if (!_dragging) {
    if (engine::RectTransform* focused = GetElement(_closestToCenterElementId)) {
      LerpToElement(-focused->anchoredPosition().x);
    }
  }
}

void ScrollRectSnap::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(contentPanel);
  map.Remap(center);
  for (auto& element : scrollingElements) map.Remap(element);
  for (auto& fade : _fadingEffects) map.Remap(fade);
}
