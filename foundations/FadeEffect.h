#pragma once
// Fades and slides the elements of one carousel page with a single value: 1 when the page has
// the focus, 0 when it has not (the carousel eases the value between them). Every frame each
// fading element's group alpha goes from minAlpha (0) to maxAlpha (1) and each moving element
// from fadePos (0) to defaultPos (1), in a straight line.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

class FadeEffect : public engine::Component {
 public:
  struct FadeItem {
    engine::Ref<engine::CanvasGroup> cg;
    float minAlpha = 0.f;
    float maxAlpha = 1.f;
  };
  struct MoveItem {
    engine::Ref<engine::RectTransform> rt;
    engine::Vector2 defaultPos{0.f};
    engine::Vector2 fadePos{0.f};
  };

  // The carousel that drives the value (it calls SetValue); kept for the scene's wiring only.
  engine::Ref<engine::Component> scrollRectSnap;
  std::vector<FadeItem> fadingElements;
  std::vector<MoveItem> movingElements;

  float GetValue() const { return _value; }
  // Eased values may overshoot 0..1 and are kept; a value that is not finite is refused (logged).
  void SetValue(float value);

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  float _value = 1.f;
};
