#pragma once
// A horizontal carousel: the elements stand `distanceBetweenElements` apart in the content,
// the one nearest to the centre mark takes the focus (the last of equals wins), grows to
// `selectedScale` and fades in while the others shrink and fade out, and the content glides
// until the focused element stands on the mark. GoToElement fixes the focus until the next
// drag. The weapon shop and the tutorial drive it.
//
//   carousel->onItemIdFocused.AddListener([](int id) { ShowWeapon(id); });
//   carousel->AddElementListToScroll(cards, true);

#include <vector>

#include "foundations/FadeEffect.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/RectTransform.h"

class ScrollRectSnap : public engine::Component {
 public:
  engine::Event<int> onItemIdFocused;
  engine::Event<engine::GameObject*> onItemObjectFocused;
  engine::Ref<engine::RectTransform> contentPanel;
  engine::Ref<engine::RectTransform> center;
  std::vector<engine::Ref<engine::RectTransform>> scrollingElements;
  int distanceBetweenElements = 400;
  int startElementId = 0;
  float lerpSpeed = 10.f;
  bool endlessScrolling = false;
  float selectedScale = 1.f;
  float unselectedScale = 1.f;

  void AddElementToScroll(engine::RectTransform* element);
  void AddElementListToScroll(const std::vector<engine::Ref<engine::RectTransform>>* elements, bool overWrite);
  void RemoveElementFromScroll(engine::RectTransform* element, bool destroyGameobject);
  void ClearScroll(bool destroyGameobjects);
  // The element at `id` clamped to the list; null for an empty list.
  engine::RectTransform* GetElement(int id) const;
  void GoToElement(int buttonId);
  void GoToElement(engine::RectTransform* targetElement);
  bool CanScroll() const { return !scrollingElements.empty(); }

  virtual void OnBeginDrag(const engine::PointerEventData& data);
  virtual void OnEndDrag(const engine::PointerEventData& data);
  void StopDrag();

  void UpdateScrollingData();
  void MakeEndless(int elementId);
  void SendEvents(int itemId);
  void LerpToElement(float xPosition);

  int focusedElement() const { return _closestToCenterElementId; }
  bool dragging() const { return _dragging; }

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::vector<engine::Ref<FadeEffect>> _fadingEffects;
  std::vector<float> _distances;
  std::vector<float> _distanceRepositions;
  bool _dragging = false;
  int _previousElementsCount = -1;
  int _closestToCenterElementId = 0;
  int _previousClosestToCenterElementId = -1;
  bool _foundNearestElement = true;
};
